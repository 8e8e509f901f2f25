#include "engine/check/CodePlaces.h"

#include <algorithm>

#include "checker/Scanner.h"
#include "engine/check/CheckFile.h"
#include "engine/check/KeepingSink.h"
#include "trace/TraceProgram.h"

namespace engine {

namespace {

// Counts each hit of the scan again by its place.
class tPlacingSink final : public checker::tHitSink {
 public:
  tPlacingSink(const trace::tCodeMap& map, tCodeSummary& summary) : Map(map), Summary(summary) {}
  void TakeHit(const checker::tHit& hit, std::uint64_t offset) override {
    const tCodePlace place = Map.PlaceOfOffset(offset);
    if (place == tCodePlace::Code) ++Summary.Code[hit.Counter];
    if (place == tCodePlace::Operand) ++Summary.Operand[hit.Counter];
  }

 private:
  const trace::tCodeMap& Map;
  tCodeSummary& Summary;
};

trace::tEntries EntriesOf(const tProgramReport& report, std::span<const std::uint8_t> program) {
  if (report.Unpacked && report.Unpacked->Start) return {{*report.Unpacked->Start}};
  // A BASIC RUN hand-over starts the unpacked program's own BASIC line.
  return trace::EntriesOf(program, !report.Unpacked && report.Type == "CHIP");
}

std::vector<std::uint8_t> BarOf(const trace::tCodeMap& map) {
  std::vector<std::uint8_t> bar;
  const std::size_t size = map.Size();
  if (size == 0) return bar;
  bar.reserve(CodeBarParts);
  for (std::size_t part = 0; part < CodeBarParts; ++part) {
    // The lower bound of one byte keeps the division below from dividing by zero when the program
    // has fewer bytes than the bar has parts. With 10 bytes, parts 0 to 6 all show byte 0; with
    // 100, part 1 covers bytes 1 and 2, and one of them reached gives 127.
    const std::size_t from = part * size / CodeBarParts, to = std::max(from + 1, (part + 1) * size / CodeBarParts);
    std::size_t code = 0;
    for (std::size_t i = from; i < to && i < size; ++i) {
      if (map.Covered(static_cast<std::uint16_t>(map.First() + i))) ++code;
    }
    bar.push_back(static_cast<std::uint8_t>(code * 255 / (to - from)));
  }
  return bar;
}

}  // namespace

bool HasEntryPoint(const tProgramReport& report, std::span<const std::uint8_t> program) {
  return !EntriesOf(report, program).Addresses.empty();
}

namespace {

// Hits kept only to be counted by place go once they are, and so do those
// of a row that is not shown, once its verdict is known.
void DropUnshownHits(tProgramReport& report, const tCheckOptions& options) {
  if (options.KeepHits && options.Shown.Shows(report)) {
    // Held until the file is reported: no more than they need.
    report.Hits.shrink_to_fit();
    if (report.Unpacked) report.Unpacked->Hits.shrink_to_fit();
    return;
  }
  std::vector<tFoundHit>().swap(report.Hits);
  if (report.Unpacked) std::vector<tFoundHit>().swap(report.Unpacked->Hits);
}

}  // namespace

std::uint64_t PlaceHits(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                        std::uint64_t budget) {
  report.CountOnlyCode = options.StrictCode;
  if (!options.Trace) {
    DropUnshownHits(report, options);
    return 0;
  }
  const trace::tTrace trace =
      trace::TraceProgram(program, EntriesOf(report, program), {.Cycles = options.TraceCycles, .Budget = budget});
  if (trace.BudgetSpent) {
    if (!report.Note.empty()) report.Note += "; ";
    report.Note += trace.Map.Traced() ? TraceCutNote : NotTracedNote;
  }
  const trace::tCodeMap& map = trace.Map;
  std::vector<tFoundHit>& hits = report.Unpacked ? report.Unpacked->Hits : report.Hits;
  if (map.Traced()) {
    auto summary = std::make_shared<tCodeSummary>();
    summary->Bytes = map.Size();
    summary->CodeBytes = map.CodeBytes();
    if (options.KeepCodeBar) summary->Bar = BarOf(map);
    tPlacingSink sink(map, *summary);
    if (options.KeepHits || program.size() <= PlacedFromKeptHits) {
      for (const tFoundHit& hit : hits) sink.TakeHit(hit.Hit(), hit.Offset());  // the scan's, every one
    } else {
      checker::tHitReporter reporter(sink, options.Mode);
      checker::ScanBytes(program, reporter);
    }
    report.Code = std::move(summary);
  }
  if (options.KeepHits) {
    for (tFoundHit& hit : hits) hit.SetPlace(map.PlaceOfOffset(hit.Offset()));
  }
  DropUnshownHits(report, options);
  return trace.Cycles;
}

void LeaveUntraced(tProgramReport& report, const tCheckOptions& options) {
  report.CountOnlyCode = options.StrictCode;  // its hits' places stay "not traced", as found
  DropUnshownHits(report, options);
}

}  // namespace engine
