#include "kavrocheck/CheckRun.h"

#include <algorithm>
#include <thread>

#include "engine/check/MemoryBudget.h"
#include "engine/check/OrderedHandOut.h"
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

  // Each item is handed out while it lies within a window ahead of the one
  // reported next, so that finished reports waiting for a slow one stay
  // few; an archive's container entries are handed out through the same
  // pool. A thread keeps its buffers from one file to the next.
  const std::size_t window = std::size_t{8} * threads;
  tTaskPool pool;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&] { pool.Serve(); });
  {
    tOrderedHandOut out(&pool);
    std::size_t next = 0;
    const auto reported = [&](std::vector<tProgramReport>&& reports) {
      account(reports);
      progress.Elapsed = std::chrono::steady_clock::now() - start;
      tick(progress);
      return take(std::move(reports));
    };
    for (;;) {
      for (; next < items.size() && out.Waiting() < window; ++next) {
        out.HandOut(
            [&, index = next] {
              thread_local tWorkerState state;
              state.Pool = &pool;
              return CheckFile(host, items[index], options, budget, state);
            },
            1);
      }
      if (!out.TakeReady(reported)) break;
      if (next == items.size() && out.Waiting() == 0) break;
      if (!out.WaitForFront(TickEvery)) {
        progress.Elapsed = std::chrono::steady_clock::now() - start;
        tick(progress);
      }
    }
  }  // the checks still out finish before the threads stop
  pool.Stop();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace kavrocheck
