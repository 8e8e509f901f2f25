// Checks one file of the collection: a plain program streamed through the
// scanner, or a container or an archive read in order and each of its
// programs scanned.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/HitReporter.h"
#include "os/Input.h"
#include "engine/model/Nesting.h"
#include "engine/model/ProgramReport.h"
#include "engine/check/Unpacking.h"
#include "engine/containers/Kind.h"
#include "trace/TraceProgram.h"
#include "unpack/Unpack.h"

namespace engine {

using os::tInputs;

struct tCheckOptions {
  checker::tCheckMode Mode;
  bool KeepHits = false;
  bool Unpack = true;  // run packed programs' decrunchers
  std::uint64_t UnpackCycles = unpack::DefaultCycleBudget;
  // For all the programs of one file named or walked, whatever nests them.
  std::uint64_t TotalUnpackCycles = TotalUnpackRuns * unpack::DefaultCycleBudget;
  static constexpr std::uint64_t TotalUnpackRuns = 64;  // the default total, in programs' budgets
  bool KeepUnpacked = false;  // unpacked programs keep their bytes, to be saved
  bool Trace = true;          // make each checked program's code map
  std::uint64_t TraceCycles = trace::DefaultTraceCycles;  // of its run; 0: traced without running
  bool StrictCode = false;    // verdicts count only hits in code
  bool KeepCodeBar = false;   // code maps keep their bar, for the page
  // What the run may hold: see MemoryForRows.
  std::uint64_t Memory = DefaultMemory;
  static constexpr std::uint64_t DefaultMemory = std::uint64_t{512} << 20;
  // The rows that are shown: only theirs keep their hits.
  tShownVerdicts Shown = {};
};

// What the rows of the run, and of any one file, may hold of the options'
// memory: the rest is the process's own (its code and libraries, the
// threads' machines and buffers), a sixteenth, at most 32 MiB.
inline std::uint64_t MemoryForRows(const tCheckOptions& options) {
  constexpr std::uint64_t MostOwn = std::uint64_t{32} << 20;
  return options.Memory - std::min(options.Memory / 16, MostOwn);
}

// The error of the row that stands for a file's programs that did not fit.
std::string NeedsMoreMemoryText(const tCheckOptions& options);

// One file to check, as the walk found it or the command line named it.
struct tWorkItem {
  std::string Path;  // "-" for standard input
  bool StandardInput = false;
  std::optional<tKind> Kind;  // none: told by content, as Detect says
  std::string Error;          // set: the walk already failed here
  tDetect Detect = tDetect::Archives;
  // Found in a folder: opened without waiting, and checked only when it is
  // still a regular file then.
  bool Walked = false;
  std::optional<tSkipReason> Skip = std::nullopt;  // set: the walk found it but it is not checked
};

// The error of a device named as a file, or found in a file's place.
inline constexpr std::string_view CharacterDeviceText = "not a file: character device";
inline constexpr std::string_view BlockDeviceText = "not a file: block device";

// Everything one checking thread keeps between files; never shared.
struct tWorkerState {
  std::vector<std::uint8_t> Block;  // for streamed files
  std::vector<std::uint8_t> Head;   // a streamed file's start, to run it if it is small enough
};

class tProgramJobs;

// The reports of one file, in its order. The programs that it holds whole
// go to jobs, when given: their rows are then places that the jobs' reports
// fill; without jobs every program is checked here, at once.
std::vector<tProgramReport> CheckFile(tInputs& inputs, const tWorkItem& item, const tCheckOptions& options,
                                      tWorkerState& state, tProgramJobs* jobs = nullptr);

// Scans one program held in memory into its report; a packed one is run
// within what allowance leaves.
// reserved: a whole program's budget is reserved for its run.
void ScanProgram(tProgramReport& report, std::span<const std::uint8_t> bytes, const tCheckOptions& options,
                 tUnpackAllowance& allowance, bool reserved = false);

// For a program file (not a container's program) of report.Size bytes,
// which start with start: its notes, or, when it cannot hold even a load
// address, its error (then false: it is not run).
bool NoteProgramFile(tProgramReport& report, std::span<const std::uint8_t> start);

}  // namespace engine
