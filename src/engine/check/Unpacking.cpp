#include "engine/check/Unpacking.h"

#include "checker/Scanner.h"
#include "engine/check/CheckFile.h"
#include "engine/check/KeepingSink.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

void CheckUnpacked(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                   tUnpackAllowance& allowance) {
  if (!options.Unpack || !unpack::Runs(program)) return;
  const std::uint64_t budget = std::min(options.UnpackCycles, allowance.Left());
  if (budget == 0) {
    report.UnpackNote = AllowanceSpentNote;
    return;
  }
  unpack::tUnpackResult result = unpack::Unpack(program, budget);
  allowance.Spend(result.CyclesRun);
  const bool cutShort = budget < options.UnpackCycles && !result.Unpacked && result.CyclesRun >= budget;
  report.UnpackNote = cutShort ? std::string(AllowanceSpentNote) : std::move(result.Note);
  if (!result.Unpacked) return;
  const unpack::tUnpacked& unpacked = *result.Unpacked;
  tUnpackedReport& out = report.Unpacked.emplace();
  out.Load = unpacked.Load;
  out.Size = unpacked.Program.size();
  out.Start = unpacked.Start;
  out.Stages = unpacked.Stages;
  out.Cycles = unpacked.Cycles;
  tKeepingSink sink(options.KeepHits ? &out.Hits : nullptr);
  scan::tHitReporter reporter(sink, options.Mode);
  scan::ScanBytes(unpacked.Program, reporter);
  out.Counters = reporter.Counters;
}

}  // namespace kavrocheck
