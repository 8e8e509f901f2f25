// Checks the work items on several threads and hands their reports on in
// the order of the items, whatever the number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "os/Host.h"
#include "engine/check/CheckFile.h"

namespace kavrocheck {

// kavrocheck is the engine on a command line: it speaks the engine's words.
using namespace engine;

using os::tHost;

struct tProgress {
  std::uint64_t FilesDone, FilesTotal, Programs, Bytes;
  std::chrono::steady_clock::duration Elapsed;
};

// take: gets each item's reports in item order; returns false to stop the
// run. tick: called now and then while the run waits for a thread.
void CheckInOrder(tHost& host, const std::vector<tWorkItem>& items, const tCheckOptions& options, unsigned threads,
                  const std::function<bool(std::vector<tProgramReport>&&)>& take,
                  const std::function<void(const tProgress&)>& tick);


}  // namespace kavrocheck
