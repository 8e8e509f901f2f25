// Checks handed out to other threads, with their reports put back in the
// order the checks were handed out: the primitive of every threaded check.
// Reports done at once and reports of checks that wait for a thread are
// kept in one sequence of segments; without a pool every check runs at once
// on the calling thread.
#pragma once

#include <algorithm>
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
      std::vector<std::vector<tProgramReport>> spent;  // freed here, after the lock
      std::lock_guard lock(Mutex());
      spent.swap(Spent);
      SpentBytes = 0;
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
  // The run done at the front is taken under one lock, not one for each
  // check: the reporting thread shares the lock with every other thread,
  // and waiting for it once per file was most of its time. What it takes
  // still counts as waiting, for the window and the bytes, until it comes
  // back for more. Each one taken makes room for one more: a thread
  // waiting for room is woken for every RoomEvery of them, and when none
  // is left waiting, so that threads never wait for room that is there.
  bool TakeReady(const std::function<bool(std::vector<tProgramReport>&&)>& take) {
    std::vector<std::vector<tProgramReport>> taken, freed;  // destroyed after the lock
    bool more = true;
    std::unique_lock lock(Mutex());
    for (;;) {
      if (!taken.empty()) {
        if (SpentBytes + TakingBytes <= SpentMost) {
          for (std::vector<tProgramReport>& reports : taken) Spent.push_back(std::move(reports));
          SpentBytes += TakingBytes;
        } else {
          freed.swap(taken);
        }
        taken.clear();
      }
      const std::size_t wake = SettleTakenLocked();
      if (!more) return false;  // the rest is not taken: the run stops
      while (!Segments.empty() && Segments.front().Done) {
        taken.push_back(std::move(Segments.front().Reports));
        TakingBytes += Segments.front().ReportBytes;
        Segments.pop_front();
      }
      Taking = taken.size();
      lock.unlock();
      freed.clear();
      if (Pool != nullptr && wake > 0) Pool->RoomOpened(wake);
      if (taken.empty()) return true;
      for (auto reports = taken.begin(); more && reports != taken.end(); ++reports) more = take(std::move(*reports));
      lock.lock();
    }
  }

  // Waits at most timeout for the check at the front; whether it is done.
  template <class tDuration>
  bool WaitForFront(tDuration timeout) {
    std::unique_lock lock(Mutex());
    const auto frontDone = [&] { return !Segments.empty() && Segments.front().Done; };
    return Pool == nullptr ? frontDone() : Pool->Changed.wait_for(lock, timeout, frontDone);
  }

  // Checks handed out and not yet taken, with the pool's mutex held.
  std::size_t WaitingLocked() const { return Segments.size() + Taking; }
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
  // The reports taken last are out of the way: their room opens. Gives the
  // threads waiting for room to wake.
  std::size_t SettleTakenLocked() {
    if (Taking == 0) return 0;
    DoneBytes -= TakingBytes;
    TakingBytes = 0;
    TakenSinceRoom += Taking;
    Taking = 0;
    std::size_t wake = TakenSinceRoom / RoomEvery;
    TakenSinceRoom %= RoomEvery;
    if (Segments.empty()) {
      wake = std::max<std::size_t>(wake, 1);
      TakenSinceRoom = 0;
    }
    return wake;
  }
  void Wait() {
    if (Pool != nullptr) Pool->HelpUntil([&] { return Pending == 0; });
  }

  tTaskPool* Pool;
  bool Nested;
  std::size_t RoomEvery;
  std::size_t TakenSinceRoom = 0;  // guarded by the pool's mutex
  // Reports taken, for the next thread that finishes checks to free: the
  // reporting thread freeing what the checking threads allocated waited
  // for their heaps' locks, and it is the one thread every report waits for.
  // Past SpentMost it frees them itself, so that they stay few while every
  // other thread is busy with a large file.
  static constexpr std::uint64_t SpentMost = std::uint64_t{4} << 20;
  std::vector<std::vector<tProgramReport>> Spent;  // guarded by the pool's mutex
  std::uint64_t SpentBytes = 0;                    // the same: what they hold
  std::size_t Taking = 0;          // the same: taken, and being given to take
  std::uint64_t TakingBytes = 0;   // the same: what those hold
  std::mutex OwnMutex;  // without a pool nothing is shared, but Keep locks all the same
  std::deque<tSegment> Segments;
  std::size_t Pending = 0;        // guarded by the pool's mutex
  std::uint64_t PendingBytes = 0;  // guarded by the pool's mutex
  std::uint64_t DoneBytes = 0;     // the same
};

}  // namespace kavrocheck
