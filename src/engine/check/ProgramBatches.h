// Programs held in memory, handed to whichever threads are free in
// batches, their reports put back in order among the others of the same
// hand-out: for the programs of a container and the program entries of an
// archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/check/OrderedHandOut.h"
#include "engine/check/ProgramReport.h"

namespace kavrocheck {

// A program read out and waiting for a thread.
struct tWaitingProgram {
  tProgramReport Report;  // where it is, or already its error
  std::vector<std::uint8_t> Bytes;
  bool Reserved = false;  // its run's budget is reserved
};

class tProgramBatches {
 public:
  using tScan = std::function<std::vector<tProgramReport>(std::vector<tWaitingProgram>&)>;

  // before: the reports done at once that come ahead of the next batch,
  // kept in out first. scan: checks a batch, on any thread.
  tProgramBatches(tOrderedHandOut& out, std::vector<tProgramReport>& before, tScan scan)
      : Out(out), Before(before), Scan(std::move(scan)) {}
  tProgramBatches(const tProgramBatches&) = delete;
  tProgramBatches& operator=(const tProgramBatches&) = delete;

  void Add(tWaitingProgram&& program) {
    Bytes += program.Bytes.size();
    Runs += program.Reserved ? 1 : 0;
    Batch.push_back(std::move(program));
    if (Batch.size() >= MostPrograms || Bytes >= MostBytes || Runs >= MostRuns) HandOut();
  }

  // The batch so far, after the reports before it.
  void HandOut() {
    Out.Keep(std::exchange(Before, {}));
    if (Batch.empty()) return;
    auto waiting = std::make_shared<std::vector<tWaitingProgram>>(std::move(Batch));
    Batch.clear();
    Out.HandOut([scan = Scan, waiting] { return scan(*waiting); }, Bytes + 1);
    Bytes = 0;
    Runs = 0;
    Out.Throttle(WaitingBytes);  // batches waiting for a thread hold their bytes: not too many
  }

  // Every batch handed out is done: what their runs left is known.
  void WaitForAll() {
    HandOut();
    Out.Throttle(0);
  }

 private:
  static constexpr std::size_t MostPrograms = 64;
  static constexpr std::uint64_t MostBytes = std::uint64_t{256} * 1024;
  static constexpr std::size_t MostRuns = 2;  // programs that run: each may take its whole budget
  static constexpr std::uint64_t WaitingBytes = std::uint64_t{16} << 20;

  tOrderedHandOut& Out;
  std::vector<tProgramReport>& Before;
  tScan Scan;
  std::vector<tWaitingProgram> Batch;
  std::uint64_t Bytes = 0;
  std::size_t Runs = 0;
};

}  // namespace kavrocheck
