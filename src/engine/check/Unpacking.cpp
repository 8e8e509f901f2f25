/*
 * Runs a program to unpack it, scans what comes out, then traces the unpacked program or, failing
 * that, the original, all within a budget of cycles. With a reservation the runs get their full
 * budgets and the sum spent is settled at the end; without one each run takes what the shared
 * allowance has left and is charged at once.
 */
#include "engine/check/Unpacking.h"

#include "checker/Scanner.h"
#include "engine/check/CheckFile.h"
#include "engine/check/CodePlaces.h"
#include "engine/check/KeepingSink.h"
#include "trace/TraceProgram.h"
#include "unpack/Unpack.h"

namespace engine {

namespace {

// The run's note, or the unpacked program scanned.
void TakeUnpacked(tProgramReport& report, unpack::tUnpackResult& result, const tCheckOptions& options) {
  // Taken before the return below, so that a run that unpacked nothing still leaves its note.
  report.UnpackNote = std::move(result.Note);
  if (!result.Unpacked) return;
  const unpack::tUnpacked& unpacked = *result.Unpacked;
  // The program itself stays in result, as RunProgram still has to trace it.
  tUnpackedReport& out = report.Unpacked.emplace();
  out.Load = unpacked.Load;
  out.Size = unpacked.Program.size();
  out.Start = unpacked.Start;
  out.Stages = unpacked.Stages;
  out.Cycles = unpacked.Cycles;
  tKeepingSink sink(out.Hits, options);
  checker::tHitReporter reporter(sink, options.Mode);
  checker::ScanBytes(unpacked.Program, reporter);
  out.Counters = reporter.Counters;
}

// The most that tracing program may cost: its run's cycles and the
// instructions that static tracing visits.
std::uint64_t TraceCyclesOf(const tProgramReport& report, std::span<const std::uint8_t> program,
                            const tCheckOptions& options) {
  // Without tracing or an entry point nothing is set aside for it.
  if (!options.Trace || !HasEntryPoint(report, program)) return 0;
  return options.TraceCycles + trace::MostStaticCycles;
}

}  // namespace

bool RunsWhenChecked(std::span<const std::uint8_t> program, const tCheckOptions& options) {
  return options.Unpack && unpack::Runs(program);
}

std::uint64_t RunCyclesOf(const tProgramReport& report, std::span<const std::uint8_t> program,
                          const tCheckOptions& options) {
  return (RunsWhenChecked(program, options) ? options.UnpackCycles : 0) + TraceCyclesOf(report, program, options);
}

void RunProgram(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                tUnpackAllowance& allowance, bool reserved) {
  // Settled however the runs end, out of memory too.
  struct tSettle {
    tUnpackAllowance* Allowance;
    std::uint64_t Budget, Spent = 0;
    // A null Allowance marks a run without a reservation, whose cycles were charged as they were
    // spent.
    ~tSettle() {
      if (Allowance != nullptr) Allowance->Settle(Budget, Spent);
    }
  } settle{reserved ? &allowance : nullptr, reserved ? RunCyclesOf(report, program, options) : 0};
  // What a run may spend: a whole budget when reserved, else what is left.
  const auto grant = [&](std::uint64_t wanted) { return reserved ? wanted : std::min(wanted, allowance.Left()); };
  // Charging at once matters to the next grant: with 100 cycles left, an unpacking run that spends
  // 80 leaves at most 20 for tracing.
  const auto spend = [&](std::uint64_t cycles) {
    if (reserved) {
      settle.Spent += cycles;
    } else {
      allowance.Spend(cycles);
    }
  };

  unpack::tUnpackResult result;
  if (RunsWhenChecked(program, options)) {
    const std::uint64_t budget = grant(options.UnpackCycles);
    if (budget == 0) {
      report.UnpackNote = AllowanceSpentNote;
    } else {
      result = unpack::Unpack(program, budget);
      spend(result.CyclesRun);
      // Blames the allowance just when it granted less than the full budget, the run used all of
      // that and nothing was unpacked; otherwise the run's own note stands.
      const bool cutShort = budget < options.UnpackCycles && !result.Unpacked && result.CyclesRun >= budget;
      // Must precede TakeUnpacked, which moves the note into the report.
      if (cutShort) result.Note = AllowanceSpentNote;
      TakeUnpacked(report, result, options);
    }
  }
  const std::span<const std::uint8_t> checked = result.Unpacked ? result.Unpacked->Program : program;
  const std::uint64_t traceBudget = grant(TraceCyclesOf(report, checked, options));
  spend(PlaceHits(report, checked, options, traceBudget));
  // Comes last because checked views these bytes while PlaceHits works. TakeUnpacked has set
  // report.Unpacked whenever result.Unpacked is set.
  if (result.Unpacked && options.KeepUnpacked) report.Unpacked->Program = std::move(result.Unpacked->Program);
}

}  // namespace engine
