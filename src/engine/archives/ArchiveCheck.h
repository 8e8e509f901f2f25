// The entries of an archive, each checked as a file of its kind, within
// the limits that keep a damaged or hostile archive from costing the memory
// or the minutes: nesting, entry size, decompression bombs, entries waiting
// for a thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/archives/Inflation.h"
#include "engine/check/OrderedHandOut.h"
#include "engine/check/ProgramBatches.h"
#include "engine/check/Place.h"
#include "engine/check/ProgramReport.h"
#include "engine/containers/Kind.h"
#include "os/Input.h"

namespace kavrocheck {

using os::tInputFile;

// What checking the entries asks of the check around them.
class tEntryChecks {
 public:
  // The reports so far; checks and failures append to them.
  virtual std::vector<tProgramReport>& Reports() = 0;
  virtual void Check(tInputFile& file, const tPlace& place, std::optional<tKind> kind, tDetect detect) = 0;
  virtual void Fail(const tPlace& place, tKind kind, std::uint64_t size, std::string error) = 0;
  // The error row for the programs past the limit: notChecked of them.
  virtual void FailTooMany(const tPlace& place, tKind kind, std::uint64_t size, std::uint64_t notChecked) = 0;
  // Reads a container whole; false, with its error reported, when it
  // cannot be read or is too large for its kind.
  virtual bool ReadWhole(tInputFile& file, const tPlace& place, tKind kind, std::vector<std::uint8_t>& bytes) = 0;
  // The check of a container held in memory, for any thread to run.
  virtual tOrderedHandOut::tCheck CheckLater(std::vector<std::uint8_t>&& bytes, const tPlace& place, tKind kind) = 0;
  // The other threads, or none.
  virtual tTaskPool* Pool() = 0;
  // What the outer file has unpacked so far, at every depth.
  virtual tInflation& Inflation() = 0;
  // A program entry read whole: its report as it starts, its place among
  // the batches for other threads, and the check of a batch.
  virtual tProgramReport ProgramReport(const tPlace& place) const = 0;
  virtual void PlaceProgram(tWaitingProgram&& program, tProgramBatches& batches, tOrderedHandOut& out) = 0;
  virtual std::vector<tProgramReport> CheckWaiting(std::vector<tWaitingProgram>& waiting) const = 0;

 protected:
  ~tEntryChecks() = default;
};

// Checks the archive in source, of the given kind, at place; its reports
// follow those already in checks.Reports(), in the archive's order.
void CheckArchive(tInputFile& source, const tPlace& place, tKind kind, tEntryChecks& checks);

}  // namespace kavrocheck
