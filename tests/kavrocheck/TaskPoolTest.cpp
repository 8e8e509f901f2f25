// The pool under the threaded run: what a thread waiting for its own
// checks takes on, and the order reports come back in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/check/OrderedHandOut.h"
#include "engine/check/TaskPool.h"
#include "kavrocheck/KeptThreads.h"

namespace kavrocheck {
namespace {

tProgramReport Named(const std::string& file) {
  tProgramReport report;
  report.File = file;
  return report;
}

TEST(TaskPool, AThreadWaitingForItsOwnChecksTakesNoNewWork) {
  tTaskPool pool;
  const std::thread::id waiting = std::this_thread::get_id();
  bool askedByTheWaitingThread = false;  // under the pool's mutex
  pool.Source = [&]() -> std::function<void()> {
    if (std::this_thread::get_id() == waiting) askedByTheWaitingThread = true;
    return {};  // no new file now
  };
  std::thread worker([&] { pool.Serve(); });
  std::atomic<bool> started = false;
  {
    tOrderedHandOut out(&pool, true);
    out.HandOut(
        [&] {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return std::vector<tProgramReport>{Named("entry")};
        },
        1);
    while (!started) std::this_thread::yield();
    // The entry runs on the worker; this thread waits for it with nothing
    // queued, and must not ask the source meanwhile.
    const std::vector<tProgramReport> reports = out.Finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].File, "entry");
  }
  pool.Stop();
  worker.join();
  EXPECT_FALSE(askedByTheWaitingThread);
}

TEST(TaskPool, ReportsComeBackInTheOrderHandedOut) {
  tTaskPool pool;
  std::thread worker([&] { pool.Serve(); });
  {
    tOrderedHandOut out(&pool, true);
    out.Keep({Named("before")});
    for (int i = 0; i < 20; ++i) {
      out.HandOut([i] { return std::vector<tProgramReport>{Named(std::to_string(i))}; }, 1);
      if (i % 5 == 0) out.Keep({Named("kept " + std::to_string(i))});
    }
    std::vector<std::string> files;
    for (const tProgramReport& report : out.Finish()) files.push_back(report.File);
    std::vector<std::string> expected{"before"};
    for (int i = 0; i < 20; ++i) {
      expected.push_back(std::to_string(i));
      if (i % 5 == 0) expected.push_back("kept " + std::to_string(i));
    }
    EXPECT_EQ(files, expected);
  }
  pool.Stop();
  worker.join();
}

TEST(TaskPool, EachCheckOfABatchKeepsItsPlaceInTheOrder) {
  tTaskPool pool;
  std::thread first([&] { pool.Serve(); });
  std::thread second([&] { pool.Serve(); });
  {
    tOrderedHandOut out(&pool);
    const auto named = [](std::vector<std::string> files) -> tOrderedHandOut::tCheck {
      return [files] {
        std::vector<tProgramReport> reports;
        for (const std::string& file : files) reports.push_back(Named(file));
        return reports;
      };
    };
    // A slow batch first, so that the single check after it is done first.
    std::vector<tOrderedHandOut::tCheck> batch{
        [] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return std::vector<tProgramReport>{Named("a")};
        },
        named({}), named({"b1", "b2"})};
    std::function<void()> task;
    {
      std::lock_guard lock(pool.Mutex);
      task = out.HandOutBatchLocked(std::move(batch), 1);
    }
    pool.Submit(std::move(task));
    out.HandOut(named({"c"}), 1);
    {
      std::lock_guard lock(pool.Mutex);
      EXPECT_EQ(out.WaitingLocked(), 4u);  // each check of the batch holds its place
    }
    std::vector<std::string> files;
    for (const tProgramReport& report : out.Finish()) files.push_back(report.File);
    EXPECT_EQ(files, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  }
  pool.Stop();
  first.join();
  second.join();
}

// The reporting thread takes the whole run of finished reports at once;
// until it comes back for more they still fill the window and count as
// held, or a run could hold twice its budget of reports.
TEST(TaskPool, ReportsBeingTakenStillCountAsWaiting) {
  tTaskPool pool;
  std::thread worker([&] { pool.Serve(); });
  {
    tOrderedHandOut out(&pool);
    std::vector<tOrderedHandOut::tCheck> batch;
    for (const char* file : {"a", "b", "c"}) {
      batch.emplace_back([file] { return std::vector<tProgramReport>{Named(file)}; });
    }
    std::function<void()> task;
    {
      std::lock_guard lock(pool.Mutex);
      task = out.HandOutBatchLocked(std::move(batch), 1);
    }
    pool.Submit(std::move(task));
    std::uint64_t held = 0;
    {
      std::unique_lock lock(pool.Mutex);
      pool.Changed.wait(lock, [&] { return out.DoneBytesLocked() > 0; });
      held = out.DoneBytesLocked();
    }
    std::vector<std::string> files;
    const auto take = [&](std::vector<tProgramReport>&& reports) {
      for (const tProgramReport& report : reports) files.push_back(report.File);
      std::lock_guard lock(pool.Mutex);
      EXPECT_EQ(out.WaitingLocked(), 3u);
      EXPECT_EQ(out.DoneBytesLocked(), held);
      return files.size() < 2;  // stop after the second
    };
    EXPECT_FALSE(out.TakeReady(take));
    EXPECT_EQ(files, (std::vector<std::string>{"a", "b"}));
    std::lock_guard lock(pool.Mutex);
    EXPECT_EQ(out.WaitingLocked(), 0u);
    EXPECT_EQ(out.DoneBytesLocked(), 0u);
  }
  pool.Stop();
  worker.join();
}

// Each task has a thread of its own at once (they wait for one another
// here), and a second run takes the threads the first one left.
TEST(KeptThreads, EachTaskRunsAtOnceOnAThreadKeptForTheNext) {
  tKeptThreads& threads = tKeptThreads::OfProcess();
  constexpr int Tasks = 6;
  std::size_t started = 0;  // after the first run
  for (int run = 0; run < 3; ++run) {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0, finished = 0;
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < Tasks; ++i) {
      tasks.emplace_back([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return arrived == Tasks; });
        ++finished;
        changed.notify_all();
      });
    }
    threads.Run(std::move(tasks));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished == Tasks; }));
    lock.unlock();
    // A thread is free again just after its task.
    for (int wait = 0; wait < 3000 && threads.FreeNow() < threads.Started(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run == 0) {
      started = threads.Started();
      EXPECT_GE(started, static_cast<std::size_t>(Tasks));
    } else {
      EXPECT_EQ(threads.Started(), started) << "run " << run;
    }
  }
}

}  // namespace
}  // namespace kavrocheck
