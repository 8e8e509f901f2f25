#include "engine/check/Unpacking.h"

#include "checker/Scanner.h"
#include "engine/check/CheckFile.h"
#include "engine/check/KeepingSink.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

void CheckUnpacked(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options) {
  if (!options.Unpack || program.size() > LargestRunnable) return;
  unpack::tUnpackResult result = unpack::Unpack(program, options.UnpackCycles);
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
}

}  // namespace kavrocheck
