#include "engine/reports/TextReport.h"

#include <string_view>

#include "checker/NumToStr.h"
#include "checker/ShownText.h"

namespace kavrocheck {

using namespace scan;

namespace {

void PadRight(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void PadLeft(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

constexpr std::size_t VerdictWidth = 13;
constexpr std::size_t CountWidth = 7;
std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

void tTextReport::Begin(std::string& out) {
  PadRight(out, "VERDICT", VerdictWidth);
  for (const tCounterField& field : CounterFields) PadLeft(out, field.Title, CountWidth + 1);
  out += "  PROGRAM\n";
}

void tTextReport::Program(const tProgramReport& report, std::string& out) {
  // A packed program is shown by what it unpacks to, as its verdict is.
  const tVerdict verdict = VerdictOf(report);
  const tUnpackedReport* unpacked = report.Unpacked ? &*report.Unpacked : nullptr;
  const tHitCounters& counters = unpacked ? unpacked->Counters : report.Counters;
  PadRight(out, VerdictName(verdict), VerdictWidth);
  for (const tCounterField& field : CounterFields) {
    PadLeft(out, verdict == tVerdict::Error ? "-" : std::to_string(counters[field.Counter]), CountWidth + 1);
  }
  out += "  ";
  // Names and messages from input never reach a terminal as they are.
  out += ShownText(Location(report));
  if (verdict == tVerdict::Error) {
    out += ": ";
    out += ShownText(report.Error);
  }
  if (unpacked != nullptr) out += " (unpacked, " + Plural(unpacked->Stages, "stage", "stages") + ")";
  out += '\n';
  if (!WithHits) return;
  const std::optional<std::uint16_t> load = unpacked ? std::optional<std::uint16_t>(unpacked->Load) : report.Load;
  for (const tFoundHit& found : unpacked ? unpacked->Hits : report.Hits) {
    const tHitFacts facts = FactsOf(found.Hit());
    out += "    ";
    PadRight(out, OffsetText(found.Offset()), 7);
    out += "  ";
    out += scan::WordText(AddressOf(load, found.Offset()));
    out += "  ";
    out += facts.Mnemonic;
    out += ' ';
    PadRight(out, OperandText(facts), 6);
    out += facts.Name;
    out += facts.Compatible ? "  (compatible)\n" : "  (incompatible)\n";
    DrainWhenLarge(out);
  }
}

void tTextReport::End(const tRunTotals& totals, std::string& out) {
  out += "\n" + Plural(totals.Programs, "program", "programs") + " in " + Plural(totals.Files, "file", "files") +
         ": " + std::to_string(totals.Incompatible) + " incompatible, " + std::to_string(totals.Compatible) +
         " compatible, " + std::to_string(totals.NoHits) + " no hits, " +
         Plural(totals.Errors, "error", "errors") + "\n";
}

}  // namespace kavrocheck
