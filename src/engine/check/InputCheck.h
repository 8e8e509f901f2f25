// The reader of one file: every container, archive and container inside an
// archive it holds, at any depth, read in order on one thread. Each
// program becomes a row of the file's reports: checked here, or, when the
// file has jobs to send it to, a job whose share of the file's cycles is
// fixed here as it is found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/archives/Inflation.h"
#include "engine/check/CheckFile.h"
#include "engine/check/FileMemory.h"
#include "engine/check/MemoryBudget.h"
#include "engine/check/ProgramJobs.h"
#include "engine/containers/Kind.h"
#include "engine/containers/Program.h"
#include "engine/model/Nesting.h"
#include "engine/model/ProgramReport.h"
#include "os/Input.h"

namespace engine {

using os::tInputFile;

class tInputCheck {
 public:
  tInputCheck(const tWorkItem& item, const tCheckOptions& options, tWorkerState& state, tProgramJobs* jobs);

  // The file's rows so far, in its order; a job's row is only a place.
  std::vector<tProgramReport> Found;

  // Checks source as kind, or, without one, as detect says.
  void Check(tInputFile& source, const tNesting& place, std::optional<tKind> kind, tDetect detect);
  void Fail(const tNesting& place, tKind kind, std::uint64_t size, std::string error);
  // The error row for the programs past the limit: notChecked of them.
  void FailTooMany(const tNesting& place, tKind kind, std::uint64_t size, std::uint64_t notChecked);
  // The bytes unpacked from now on count against a file of this size.
  void StartInflation(std::uint64_t fileSize) { Inflated = tInflation(fileSize); }
  // A row of the file's, unless it lies past the programs an archive may
  // give or past the file's memory: then it is only counted.
  void Keep(tProgramReport&& row);
  // A row made and checked here, when it fits in the file's memory.
  void KeepChecked(tProgramReport&& row);
  // After the file is read: the row for what did not fit in memory.
  void Finish();
  // Memory of the run's budget, held while the share lives.
  tBudgetShare Share(std::uint64_t amount) { return tBudgetShare(Jobs, amount); }

 private:
  tProgramReport NewReport(const tNesting& place, tKind kind) const;
  // A program read whole: a job when there are jobs to send it to and its
  // runs' cycles can be reserved now; else checked here, once the jobs
  // before it are done when it runs.
  void AddProgram(tProgramReport&& report, std::vector<std::uint8_t>&& bytes);
  // For a program run here: whether its runs' cycles are reserved; when
  // too few are left beside those reserved, it waits for the jobs before
  // it and runs on what they left.
  bool ReserveHere(const tProgramReport& report, std::span<const std::uint8_t> program);
  tProgramReport Stream(tInputFile& file, const tNesting& place, std::span<const std::uint8_t> prefix);
  void CheckContainer(std::span<const std::uint8_t> bytes, const tNesting& place, tKind kind);
  tProgramReport ContainerReport(const tNesting& place, tKind kind, const tFoundProgram& program) const;
  bool ReadWhole(tInputFile& file, const tNesting& place, tKind kind, std::vector<std::uint8_t>& bytes);
  void ReadAndCheck(tInputFile& file, const tNesting& place, tKind kind);
  void Detect(tInputFile& file, const tNesting& place, tDetect detect);

  // The archive's entries, each checked as a file of its kind, within the
  // limits that keep a damaged or hostile archive from costing the memory
  // or the minutes (ArchiveCheck.cpp).
  void CheckArchive(tInputFile& source, const tNesting& place, tKind kind);
  void ReadProgramEntry(tInputFile& file, const tNesting& place);
  class tZipCodeSets;
  // Whether a row of a program (report, or any program when none) comes
  // past the first MostPrograms of the outermost archive being read, and
  // so counts only among those not checked. Past one, every row does.
  bool PastLimit(const tProgramReport* report = nullptr);
  // Whether the row (or any program's, when none) is only counted: it
  // comes after the file's memory ran out, or past the archive's limit.
  bool LeftOut(const tProgramReport* report = nullptr);
  // Counts bytes against the file's memory; false, and every row from now
  // on left out, when they do not fit. Rows being checked elsewhere are
  // waited for first, so that it is the same row at every -j.
  bool Hold(std::uint64_t bytes, const tProgramReport* report = nullptr);
  // The most a program's row can hold once it is checked.
  std::uint64_t MostRowBytes(const tProgramReport& report, std::span<const std::uint8_t> bytes) const;
  // The outermost archive being read, at any depth of what it holds: its
  // programs so far, and the programs its rows past them stood for.
  struct {
    bool Open = false;
    bool Past = false;
    std::uint64_t Programs = 0;
    std::uint64_t NotChecked = 0;
  } ArchiveLimit;

  const tWorkItem& Item;
  const tCheckOptions& Options;
  tWorkerState& State;
  tProgramJobs* Jobs;                           // none: every program is checked here
  std::shared_ptr<tUnpackAllowance> Allowance;  // the file's, for every program in it
  std::shared_ptr<tFileMemory> Memory;          // the same
  bool OutOfRoom = false;                       // the file's memory ran out
  std::uint64_t LeftOutForRoom = 0;             // programs not checked since
  tInflation Inflated{0};                       // the same
};

// Reads the rest of a file into bytes, but no more than limit + 1 bytes,
// so that a file over the limit is told by its size.
int ReadUpTo(tInputFile& file, std::uint64_t limit, std::vector<std::uint8_t>& bytes);

}  // namespace engine
