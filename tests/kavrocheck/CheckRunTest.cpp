// The threaded run underneath kavrocheck: how it ends when the reporting
// stops it or fails, and the threads it borrows.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "kavrocheck/Builders.h"
#include "kavrocheck/CheckRun.h"
#include "kavrocheck/KeptThreads.h"
#include "kavrocheck/Walk.h"
#include "support/FakeSystem.h"

namespace kavrocheck {
using namespace engine;
namespace {

using namespace testing;

// Files of every speed, so that threads are busy with containers, program
// jobs and quick files when the reporting ends: disks of ten programs that
// run, loose programs, and disks of programs too short to run.
tFakeHost& Collection(tFakeHost& host) {
  const tBytes loop = Prg(0x0801, {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00, 0xE6,
                                   0xFB, 0x4C, 0x0D, 0x08});
  for (int i = 0; i < 200; ++i) {
    const std::string name = "c/" + std::to_string(1000 + i);
    if (i % 3 == 0) {
      tDiskBuilder disk(35);
      disk.WriteChain(loop, {{1, 0}});
      for (unsigned slot = 0; slot < 8; ++slot) disk.Entry(slot, 0x82, "P" + std::to_string(slot), 1, 0);
      host.Add(name + ".d64", disk.Image);
    } else {
      host.Add(name + ".prg", Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00}));
    }
  }
  return host;
}

tCheckOptions Options() {
  tCheckOptions options{{true, true}, true};
  options.UnpackCycles = 20000;
  return options;
}

// However the reporting ends, early or by an exception, the run returns
// only once every thread has left it: ThreadSanitizer and AddressSanitizer
// see no thread touch what the run held.
TEST(CheckRun, EndsCleanlyWhenTheReportingStopsOrThrows) {
  tFakeHost host;
  const std::vector<tWorkItem> items = CollectWork(Collection(host), {"c"});
  ASSERT_EQ(items.size(), 200u);
  const tCheckOptions options = Options();
  for (const unsigned threads : {1u, 8u}) {
    for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{199}}) {
      std::size_t taken = 0;
      EXPECT_THROW(CheckInOrder(
                       host, items, options, threads,
                       [&](std::vector<tProgramReport>&&) {
                         if (taken++ == after) throw std::bad_alloc();
                         return true;
                       },
                       [](const tProgress&) {}),
                   std::bad_alloc)
          << threads << " threads, after " << after;
      EXPECT_EQ(taken, after + 1);
      taken = 0;
      CheckInOrder(
          host, items, options, threads, [&](std::vector<tProgramReport>&&) { return ++taken <= after; },
          [](const tProgress&) {});
      EXPECT_EQ(taken, after + 1) << threads << " threads, stopped after " << after;
    }
  }
}

// Each file's reports come in the files' order, each file whole, at every
// thread count.
TEST(CheckRun, EachFileWholeInOrder) {
  tFakeHost host;
  const std::vector<tWorkItem> items = CollectWork(Collection(host), {"c"});
  for (const unsigned threads : {1u, 3u, 16u}) {
    std::vector<std::string> files;
    CheckInOrder(
        host, items, Options(), threads,
        [&](std::vector<tProgramReport>&& reports) {
          files.push_back(reports.front().File);
          EXPECT_EQ(reports.size(), reports.front().Kind == tKind::D64 ? 8u : 1u) << reports.front().File;
          return true;
        },
        [](const tProgress&) {});
    ASSERT_EQ(files.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(files[i], items[i].Path);
  }
}

// With hits asked for, only the rows that are shown keep theirs: a
// collection's compatible programs, when only the incompatible are shown,
// hold none while the run waits to write them.
TEST(CheckRun, OnlyShownRowsKeepTheirHits) {
  tFakeHost host;
  tDiskBuilder disk(35);
  disk.WriteChain(Prg(0x0801, {0x20, 0xD5, 0xFF, 0x20, 0xB1, 0xFF}), {{1, 0}});  // LOAD, LISTEN
  disk.WriteChain(Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00}), {{1, 1}});              // LOAD
  disk.Entry(0, 0x82, "BOTH", 1, 0);
  disk.Entry(1, 0x82, "LOAD", 1, 1);
  host.Add("c/disk.d64", disk.Image);
  host.Add("c/load.prg", Prg(0x0801, {0x20, 0xD5, 0xFF, 0x00}));
  const std::vector<tWorkItem> items = CollectWork(host, {"c"});
  tCheckOptions options = Options();
  options.KeepHits = true;
  options.Shown.ShowOnly();
  options.Shown.Show(tVerdict::Incompatible);
  for (const unsigned threads : {1u, 4u}) {
    std::map<std::string, std::size_t> hits;
    CheckInOrder(
        host, items, options, threads,
        [&](std::vector<tProgramReport>&& reports) {
          for (const tProgramReport& report : reports) hits[Location(report)] = report.Hits.size();
          return true;
        },
        [](const tProgress&) {});
    const std::map<std::string, std::size_t> expected{{"c/disk.d64: BOTH", 2}, {"c/disk.d64: LOAD", 0}, {"c/load.prg", 0}};
    EXPECT_EQ(hits, expected) << threads;
  }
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
