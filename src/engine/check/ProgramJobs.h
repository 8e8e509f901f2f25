// The programs of one file that are read out whole, as jobs: whoever runs
// the file's check may have them checked on any thread, in any order. What
// a job's runs may spend is fixed before it leaves the file's reader, in
// the file's order, so that no thread count changes a report.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/ProgramReport.h"
#include "engine/check/FileMemory.h"
#include "engine/check/Unpacking.h"

namespace engine {

struct tCheckOptions;

struct tProgramJob {
  std::size_t Row = 0;    // its row among the reports of its file
  tProgramReport Report;  // where it was found; its report once checked
  std::vector<std::uint8_t> Bytes;
  // The file's cycles; RunCyclesOf(Report, Bytes) of them are reserved for
  // this program, when Reserved.
  std::shared_ptr<tUnpackAllowance> Allowance;
  bool Reserved = false;
  bool Dropped = false;  // its row was dropped after it was found: never reported
  // The file's memory, of which MemoryBound is reserved for its report.
  std::shared_ptr<tFileMemory> Memory = nullptr;
  std::uint64_t MemoryBound = 0;
};

// Where the reader of one file sends the programs it found whole.
class tProgramJobs {
 public:
  // The job's row holds a place for it until it is checked.
  virtual void Add(tProgramJob&& job) = 0;
  // Waits until every job added so far is checked: what their runs spent
  // is then known.
  virtual void WaitForAll() = 0;
  // The rows from row on were dropped; the jobs added for them count no more.
  virtual void DropRowsFrom(std::size_t row) = 0;
  // What all files being read hold, counted by their tFileMemory.
  virtual std::atomic<std::uint64_t>& HeldByFiles() = 0;
  // Before the file holds amount more: waits, checking jobs meanwhile,
  // while that does not fit in the run's budget beside what it holds,
  // unless the file is the first one not yet reported, which never waits
  // for those after it.
  virtual void WaitForRoom(std::uint64_t amount) = 0;

 protected:
  ~tProgramJobs() = default;
};

// Checks the job's program into its report, on whatever thread; memory it
// cannot have makes the report an error.
void CheckProgramJob(tProgramJob& job, const tCheckOptions& options);

}  // namespace engine
