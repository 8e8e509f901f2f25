#include "kavrocheck/CheckRun.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/check/MemoryBudget.h"
#include "engine/check/TaskPool.h"

namespace kavrocheck {

namespace {
constexpr auto TickEvery = std::chrono::milliseconds(250);
}

void CheckInOrder(tHost& host, const std::vector<tWorkItem>& items, const tCheckOptions& options, unsigned threads,
                  const std::function<bool(std::vector<tProgramReport>&&)>& take,
                  const std::function<void(const tProgress&)>& tick) {
  const auto start = std::chrono::steady_clock::now();
  tMemoryBudget budget(ContainerBudget);
  tProgress progress{0, items.size(), 0, 0, {}};
  auto account = [&](const std::vector<tProgramReport>& reports) {
    ++progress.FilesDone;
    progress.Programs += reports.size();
    for (const tProgramReport& report : reports) progress.Bytes += report.Size;
  };

  if (threads <= 1) {
    tWorkerState state;
    for (const tWorkItem& item : items) {
      auto reports = CheckFile(host, item, options, budget, state);
      account(reports);
      progress.Elapsed = std::chrono::steady_clock::now() - start;
      tick(progress);
      if (!take(std::move(reports))) return;
    }
    return;
  }

  // Threads take the next item while it lies within a window ahead of the
  // one reported next, so that finished reports waiting for a slow one
  // stay few; before a new item they take the checks that a thread reading
  // an archive hands out. They stay until the run ends, since an archive
  // read late may still hand out work.
  const std::size_t window = std::size_t{8} * threads;
  tTaskPool pool;
  std::mutex& mutex = pool.Mutex;
  std::condition_variable& changed = pool.Changed;
  std::vector<std::optional<std::vector<tProgramReport>>> done(items.size());
  std::size_t nextToTake = 0, nextToReport = 0;
  bool stopping = false;

  auto work = [&] {
    tWorkerState state;
    state.Pool = &pool;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] {
        return stopping || !pool.Tasks.empty() || (nextToTake < items.size() && nextToTake < nextToReport + window);
      });
      if (stopping) return;
      if (pool.RunOne(lock)) continue;
      const std::size_t index = nextToTake++;
      lock.unlock();
      auto reports = CheckFile(host, items[index], options, budget, state);
      lock.lock();
      done[index] = std::move(reports);
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);

  std::unique_lock lock(mutex);
  while (nextToReport < items.size()) {
    if (!changed.wait_for(lock, TickEvery, [&] { return done[nextToReport].has_value(); })) {
      progress.Elapsed = std::chrono::steady_clock::now() - start;
      lock.unlock();
      tick(progress);
      lock.lock();
      continue;
    }
    std::vector<tProgramReport> reports = std::move(*done[nextToReport]);
    done[nextToReport].reset();
    ++nextToReport;
    changed.notify_all();
    lock.unlock();
    account(reports);
    progress.Elapsed = std::chrono::steady_clock::now() - start;
    tick(progress);
    const bool goOn = take(std::move(reports));
    lock.lock();
    if (!goOn) break;
  }
  stopping = true;
  changed.notify_all();
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace kavrocheck
