// Checks handed out to other threads, with their reports put back in the
// order the checks were handed out: the primitive of every threaded check.
// Reports done at once and reports of checks that wait for a thread are
// kept in one sequence of segments; without a pool every check runs at once
// on the calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/check/ProgramReport.h"
#include "engine/check/TaskPool.h"

namespace kavrocheck {

class tOrderedHandOut {
 public:
  using tCheck = std::function<std::vector<tProgramReport>()>;

  // nested: the caller waits for these checks before it finishes its own,
  // so they go ahead of the pool's other work.
  // roomEvery: reports taken before a thread waiting for room is woken
  // (and whenever none is left waiting).
  explicit tOrderedHandOut(tTaskPool* pool, bool nested = false, std::size_t roomEvery = 1)
      : Pool(pool), Nested(nested), RoomEvery(roomEvery) {}
  tOrderedHandOut(const tOrderedHandOut&) = delete;
  tOrderedHandOut& operator=(const tOrderedHandOut&) = delete;
  ~tOrderedHandOut() { Wait(); }  // no task may outlive its segment

  // Reports that are done already, after all handed out before.
  void Keep(std::vector<tProgramReport>&& reports) {
    if (reports.empty()) return;
    std::lock_guard lock(Mutex());
    Segments.push_back({std::move(reports), true, 0});
  }

  // A check for any thread; holding: the bytes it keeps while it waits.
  void HandOut(tCheck check, std::uint64_t holding) {
    if (Pool == nullptr) {
      Keep(check());
      return;
    }
    std::function<void()> task;
    {
      std::lock_guard lock(Mutex());
      task = HandOutLocked(std::move(check), holding);
    }
    Pool->Submit(std::move(task), Nested);
  }

  // The same with the pool's mutex held, for a task source: gives the task
  // that runs the check in its place.
  std::function<void()> HandOutLocked(tCheck check, std::uint64_t holding) {
    std::vector<tCheck> one;
    one.push_back(std::move(check));
    return HandOutBatchLocked(std::move(one), holding);
  }

  // The same for checks that one thread runs one after another: the task
  // runs them in order and gives their reports back together, so that the
  // claim costs the shared lock once, not once for every check.
  std::function<void()> HandOutBatchLocked(std::vector<tCheck> checks, std::uint64_t holdingEach) {
    std::vector<tSegment*> segments;
    segments.reserve(checks.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      Segments.push_back({{}, false, holdingEach});
      segments.push_back(&Segments.back());  // a deque keeps its elements in place
    }
    Pending += checks.size();
    PendingBytes += holdingEach * checks.size();
    return [this, segments = std::move(segments), checks = std::move(checks)] {
      std::vector<std::vector<tProgramReport>> reports;
      reports.reserve(checks.size());
      for (const tCheck& check : checks) reports.push_back(check());
      std::lock_guard lock(Mutex());
      for (std::size_t i = 0; i < segments.size(); ++i) {
        tSegment& segment = *segments[i];
        segment.ReportBytes = HeldBytes(reports[i]);
        segment.Reports = std::move(reports[i]);
        segment.Done = true;
        DoneBytes += segment.ReportBytes;
        PendingBytes -= segment.Holding;
      }
      Pending -= segments.size();
    };
  }

  // Helps with waiting checks until those handed out hold at most limit.
  void Throttle(std::uint64_t limit) {
    if (Pool != nullptr) Pool->HelpUntil([&] { return PendingBytes <= limit; });
  }

  // Gives the reports of each check at the front that is done, in order, to
  // take, outside the lock; stops early, and gives false, when take does.
  // Each one taken makes room for one more: a thread waiting for room is
  // woken every RoomEvery of them, and when none is left waiting, so that
  // threads never wait for room that is there.
  bool TakeReady(const std::function<bool(std::vector<tProgramReport>&&)>& take) {
    std::unique_lock lock(Mutex());
    while (!Segments.empty() && Segments.front().Done) {
      std::vector<tProgramReport> reports = std::move(Segments.front().Reports);
      DoneBytes -= Segments.front().ReportBytes;
      Segments.pop_front();
      const bool wake = ++TakenSinceRoom >= RoomEvery || Segments.empty();
      if (wake) TakenSinceRoom = 0;
      lock.unlock();
      if (Pool != nullptr && wake) Pool->RoomOpened();
      if (!take(std::move(reports))) return false;
      lock.lock();
    }
    return true;
  }

  // Waits at most timeout for the check at the front; whether it is done.
  template <class tDuration>
  bool WaitForFront(tDuration timeout) {
    std::unique_lock lock(Mutex());
    const auto frontDone = [&] { return !Segments.empty() && Segments.front().Done; };
    return Pool == nullptr ? frontDone() : Pool->Changed.wait_for(lock, timeout, frontDone);
  }

  // Checks handed out and not yet taken, with the pool's mutex held.
  std::size_t WaitingLocked() const { return Segments.size(); }
  // What the reports of checks that are done and not yet taken hold, the
  // same.
  std::uint64_t DoneBytesLocked() const { return DoneBytes; }

  // Every report, in order, once every check is done.
  std::vector<tProgramReport> Finish() {
    Wait();
    if (Segments.size() == 1) {
      std::vector<tProgramReport> all = std::move(Segments.front().Reports);
      Segments.clear();
      return all;
    }
    std::size_t count = 0;
    for (const tSegment& segment : Segments) count += segment.Reports.size();
    std::vector<tProgramReport> all;
    all.reserve(count);
    // Each segment goes as soon as it is moved: reports are never held twice.
    while (!Segments.empty()) {
      for (tProgramReport& report : Segments.front().Reports) all.push_back(std::move(report));
      Segments.pop_front();
    }
    return all;
  }

 private:
  struct tSegment {
    std::vector<tProgramReport> Reports;
    bool Done = true;
    std::uint64_t Holding = 0;
    std::uint64_t ReportBytes = 0;  // once done, of a check handed out
  };

  std::mutex& Mutex() { return Pool != nullptr ? Pool->Mutex : OwnMutex; }
  void Wait() {
    if (Pool != nullptr) Pool->HelpUntil([&] { return Pending == 0; });
  }

  tTaskPool* Pool;
  bool Nested;
  std::size_t RoomEvery;
  std::size_t TakenSinceRoom = 0;  // guarded by the pool's mutex
  std::mutex OwnMutex;  // without a pool nothing is shared, but Keep locks all the same
  std::deque<tSegment> Segments;
  std::size_t Pending = 0;        // guarded by the pool's mutex
  std::uint64_t PendingBytes = 0;  // guarded by the pool's mutex
  std::uint64_t DoneBytes = 0;     // the same
};

}  // namespace kavrocheck
