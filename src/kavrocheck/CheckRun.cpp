#include "kavrocheck/CheckRun.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/check/MemoryBudget.h"
#include "engine/check/OrderedHandOut.h"
#include "engine/check/TaskPool.h"
#include "kavrocheck/KeptThreads.h"

namespace kavrocheck {

using os::tHost;

namespace {

constexpr auto TickEvery = std::chrono::milliseconds(250);
// The most files one claim takes: enough that claiming costs little
// beside reading them, few enough that threads finish together.
constexpr std::size_t MostClaimed = 32;

// Files that are quick to check, and so are claimed several at a time: a
// program file, or one that is not opened. Containers and archives hand
// their programs to the other threads themselves and are claimed alone.
bool QuickToCheck(const tWorkItem& item) {
  return item.Skip || !item.Error.empty() || (item.Kind && ClassOf(*item.Kind) == tKindClass::Program);
}

}  // namespace

void CheckInOrder(tHost& host, const std::vector<tWorkItem>& items, const tCheckOptions& options, unsigned threads,
                  const std::function<bool(std::vector<tProgramReport>&&)>& take,
                  const std::function<void(const tProgress&)>& tick) {
  const auto start = std::chrono::steady_clock::now();
  tMemoryBudget budget(ContainerBudget);
  tProgress progress{0, items.size(), 0, 0, {}};
  auto account = [&](const std::vector<tProgramReport>& reports) {
    ++progress.FilesDone;
    for (const tProgramReport& report : reports) {
      if (report.Skipped) continue;  // a skipped file holds no program
      ++progress.Programs;
      progress.Bytes += report.Size;
    }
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

  // A free thread claims the next items while they lie within a window
  // ahead of the one reported next, so that finished reports waiting for a
  // slow one stay few: a run of quick files at a time, fewer towards the
  // end so that the threads finish together, and any other file alone. An
  // archive's container entries and a container's programs go to the same
  // pool, ahead of new items. A thread keeps its buffers from one file to
  // the next.
  const std::size_t window = std::size_t{2} * MostClaimed * threads;
  tTaskPool pool;
  // The run's threads serve its pool until it stops; the run waits until
  // each has left it. What a leaving thread touches last is held with it.
  struct tServing {
    std::mutex Mutex;
    std::condition_variable Left;
    unsigned Threads = 0;
  };
  const auto serving = std::make_shared<tServing>();
  serving->Threads = threads;
  {
    // A thread waiting for room is woken when there is room for a claim:
    // waking one costs the reporting thread more than reporting a file.
    tOrderedHandOut out(&pool, false, MostClaimed);
    std::size_t next = 0;  // guarded by the pool's mutex
    const auto check = [&](std::size_t index) {
      return [&, index] {
        thread_local tWorkerState state;
        state.Pool = &pool;
        return CheckFile(host, items[index], options, budget, state);
      };
    };
    pool.Source = [&]() -> std::function<void()> {
      // Finished reports that wait for a slow one count against a budget
      // too, so that files of 100,000 programs cannot pile up.
      if (next == items.size() || out.WaitingLocked() >= window || out.DoneBytesLocked() > WaitingReportBudget) {
        return {};
      }
      const std::size_t most = std::clamp<std::size_t>((items.size() - next) / (std::size_t{4} * threads), 1,
                                                       std::min(MostClaimed, window - out.WaitingLocked()));
      std::vector<tOrderedHandOut::tCheck> claimed;
      claimed.push_back(check(next));
      const bool quick = QuickToCheck(items[next++]);
      while (quick && claimed.size() < most && next < items.size() && QuickToCheck(items[next])) {
        claimed.push_back(check(next++));
      }
      return out.HandOutBatchLocked(std::move(claimed), 1);
    };
    std::vector<std::function<void()>> serve;
    for (unsigned i = 0; i < threads; ++i) {
      serve.emplace_back([&pool, serving] {
        pool.Serve();
        {
          std::lock_guard lock(serving->Mutex);
          --serving->Threads;
        }
        serving->Left.notify_all();
      });
    }
    tKeptThreads::OfProcess().Run(std::move(serve));
    const auto reported = [&](std::vector<tProgramReport>&& reports) {
      account(reports);
      progress.Elapsed = std::chrono::steady_clock::now() - start;
      tick(progress);
      return take(std::move(reports));
    };
    for (;;) {
      if (!out.TakeReady(reported)) break;
      {
        std::lock_guard lock(pool.Mutex);
        if (next == items.size() && out.WaitingLocked() == 0) break;
      }
      if (!out.WaitForFront(TickEvery)) {
        progress.Elapsed = std::chrono::steady_clock::now() - start;
        tick(progress);
      }
    }
    std::lock_guard lock(pool.Mutex);
    pool.Source = nullptr;  // when the run stops early, items not begun stay so
  }  // the checks begun finish before the threads stop
  pool.Stop();
  std::unique_lock lock(serving->Mutex);
  serving->Left.wait(lock, [&] { return serving->Threads == 0; });
}

}  // namespace kavrocheck
