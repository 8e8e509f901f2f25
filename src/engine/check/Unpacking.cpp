#include "engine/check/Unpacking.h"

#include "checker/Scanner.h"
#include "engine/check/CheckFile.h"
#include "engine/check/CodePlaces.h"
#include "engine/check/KeepingSink.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

namespace {

// The run's note, or the unpacked program scanned.
void TakeUnpacked(tProgramReport& report, unpack::tUnpackResult&& result, const tCheckOptions& options) {
  report.UnpackNote = std::move(result.Note);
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
  PlaceHits(report, unpacked.Program, options);
  if (options.KeepUnpacked) out.Program = std::move(result.Unpacked->Program);
}

}  // namespace

bool RunsWhenChecked(std::span<const std::uint8_t> program, const tCheckOptions& options) {
  return options.Unpack && unpack::Runs(program);
}

void CheckUnpacked(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                   tUnpackAllowance& allowance, bool reserved) {
  if (!RunsWhenChecked(program, options)) return;
  if (reserved) {
    // Settled however the run ends, out of memory too.
    struct tSettle {
      tUnpackAllowance& Allowance;
      std::uint64_t Budget, Spent = 0;
      ~tSettle() { Allowance.Settle(Budget, Spent); }
    } settle{allowance, options.UnpackCycles};
    unpack::tUnpackResult result = unpack::Unpack(program, options.UnpackCycles);
    settle.Spent = result.CyclesRun;
    TakeUnpacked(report, std::move(result), options);
    return;
  }
  const std::uint64_t budget = std::min(options.UnpackCycles, allowance.Left());
  if (budget == 0) {
    report.UnpackNote = AllowanceSpentNote;
    return;
  }
  unpack::tUnpackResult result = unpack::Unpack(program, budget);
  allowance.Spend(result.CyclesRun);
  const bool cutShort = budget < options.UnpackCycles && !result.Unpacked && result.CyclesRun >= budget;
  if (cutShort) result.Note = AllowanceSpentNote;
  TakeUnpacked(report, std::move(result), options);
}

}  // namespace kavrocheck
