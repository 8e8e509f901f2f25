/*
 * Lays out report values as an aligned table for a reader, taking them from the same field lists
 * as the other formats. Begin writes the head, Program a line for each program with its hits
 * below, and End the totals. Heads and rows share the width constants, so a column changes in both
 * at once. The fields are looked up by name on first use and then kept, and a name that the lists
 * lack throws there.
 */
#include "engine/reports/TextReport.h"

#include <stdexcept>
#include <string_view>

#include "checker/NumToStr.h"
#include "checker/ShownText.h"
#include "engine/reports/ReportFields.h"

namespace engine {

using namespace checker;

namespace {

void PadRight(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // Text as long as the column or longer is written whole, with no space after it. The test comes
  // first because the subtraction is unsigned and would wrap.
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void PadLeft(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

// "incompatible (data?)" has 20 characters, so one space remains before the next column.
constexpr std::size_t VerdictWidth = 21;
// The longest count title, "COMP-ADDRS", fills this width; callers add 1 to keep a space in front
// of it.
constexpr std::size_t CountWidth = 10;
constexpr std::string_view HitIndent = "    ";
constexpr std::size_t OffsetWidth = 9, AddressWidth = 9, InstructionWidth = 13, KavroWidth = 14, PlaceWidth = 12;

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ANSI colours, for a terminal.
constexpr std::string_view Red = "\033[31m", Green = "\033[32m", Yellow = "\033[33m", Plain = "\033[0m";

std::string_view ColourOf(tVerdict verdict) {
  switch (verdict) {
    case tVerdict::Incompatible: return Red;
    case tVerdict::Compatible: return Green;
    case tVerdict::Error: return Yellow;
    case tVerdict::None: break;
  }
  // An empty view stands for no colour, which Coloured tests for.
  return {};
}

// The result refers to an entry of the list passed in, so that list must live as long as the
// reference is used; the lists of ReportFields are constants that last for the whole run.
template <class tReport>
const tReportField<tReport>& Named(std::span<const tReportField<tReport>> fields, std::string_view name) {
  for (const tReportField<tReport>& field : fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no report field " + std::string(name));
}

using tCounterColumns = std::array<const tReportField<tProgramReport>*, std::size(CounterFields)>;
tCounterColumns CounterColumns() {
  tCounterColumns counters{};
  // Follows the order of CounterFields, as the titles in Begin do, so each count stands under its
  // own title.
  for (std::size_t i = 0; i != counters.size(); ++i) counters[i] = &Named(ProgramFields(), CounterFields[i].Name);
  return counters;
}

// The fields a text row shows, from the list that CSV and JSON are written
// from: the same values, in the text's own layout.
struct tTextFields {
  const tReportField<tProgramReport>& Verdict = Named(ProgramFields(), "verdict");
  const tReportField<tProgramReport>& Confidence = Named(TrailingFields(), "confidence");
  const tReportField<tProgramReport>& Error = Named(ProgramFields(), "error");
  const tReportField<tProgramReport>& Note = Named(TrailingFields(), "note");
  const tReportField<tUnpackedReport>& Stages = Named(UnpackedFields(), "stages");
  tCounterColumns Counters = CounterColumns();
};
const tTextFields& TextFields() {
  // Built once, on the first call, even when several threads make it together.
  static const tTextFields fields;
  return fields;
}

// "incompatible?": the verdict and how sure it is.
std::string VerdictText(const tProgramReport& report) {
  std::string text(TextFields().Verdict.Of(report).Text);
  // The field carries the confidence only as text, so it is compared with the names. When there is
  // none, the text is an empty view.
  const std::string_view confidence = TextFields().Confidence.Of(report).Text;
  if (confidence == ConfidenceName(tConfidence::Unconfirmed)) text += '?';
  if (confidence == ConfidenceName(tConfidence::Contradicted)) text += " (data?)";
  return text;
}

}  // namespace

void tTextReport::Coloured(std::string& out, std::string_view text, std::string_view colour,
                           std::size_t width) const {
  const bool coloured = WithColour && !colour.empty();
  if (coloured) out += colour;
  out += text;
  if (coloured) out += Plain;
  // The padding counts the text alone, since colour codes take no room on a terminal.
  // "incompatible" in a column of 14 gets 2 spaces, coloured or not, and they come after the
  // colour has been reset.
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void tTextReport::Begin(std::string& out) {
  PadRight(out, "VERDICT", VerdictWidth);
  for (const tCounterField& field : CounterFields) PadLeft(out, field.Title, CountWidth + 1);
  out += "  PROGRAM\n";
}

void tTextReport::Program(const tProgramReport& report, std::string& out) {
  // A packed program is shown by what it unpacks to, as its verdict is.
  const tVerdict verdict = VerdictOf(report);
  const tUnpackedReport* unpacked = report.Unpacked ? &*report.Unpacked : nullptr;
  const tTextFields& fields = TextFields();
  Coloured(out, VerdictText(report), ColourOf(verdict), VerdictWidth);
  for (const tReportField<tProgramReport>* counter : fields.Counters) {
    // An error row shows a dash in place of each count, so that it does not read as a program with
    // zero hits.
    PadLeft(out, verdict == tVerdict::Error ? "-" : std::to_string(counter->Of(report).Number), CountWidth + 1);
  }
  out += "  ";
  // Names and messages from input never reach a terminal as they are.
  out += ShownText(Location(report));
  if (verdict == tVerdict::Error) {
    out += ": ";
    out += ShownText(fields.Error.Of(report).Text);
  }
  if (unpacked != nullptr) out += " (unpacked, " + Plural(fields.Stages.Of(*unpacked).Number, "stage", "stages") + ")";
  // TextOrNone gives type None for an empty note, so no empty brackets are written.
  if (const tFieldValue note = fields.Note.Of(report); note.Type != tFieldValue::tType::None) {
    out += " [note: " + ShownText(note.Text) + "]";
  }
  out += '\n';
  const std::vector<tFoundHit>& hits = CheckedHits(report);
  // Leaves before the heading, so a program without hits gets no empty table under it.
  if (!WithHits || hits.empty()) return;
  out += HitIndent;
  PadRight(out, "OFFSET", OffsetWidth);
  PadRight(out, "ADDRESS", AddressWidth);
  PadRight(out, "INSTRUCTION", InstructionWidth);
  PadRight(out, "KAVRO", KavroWidth);
  PadRight(out, "PLACE", PlaceWidth);
  out += "NAME\n";
  const std::optional<std::uint16_t> load = CheckedLoad(report);
  for (const tFoundHit& found : hits) {
    const tHitFacts facts = FactsOf(found.Hit());
    out += HitIndent;
    // An unpacked program's bytes are nowhere in the file: no offset.
    PadRight(out, unpacked ? "-" : OffsetText(found.Offset()), OffsetWidth);
    PadRight(out, checker::WordText(AddressOf(load, found.Offset())), AddressWidth);
    PadRight(out, std::string(facts.Mnemonic) + " " + OperandText(facts), InstructionWidth);
    if (facts.Compatible) {
      PadRight(out, "compatible", KavroWidth);
    } else {
      // Both branches pad to the same width, which keeps the place column aligned. The colour
      // follows the single hit here, not the program's verdict.
      Coloured(out, "incompatible", Red, KavroWidth);
    }
    PadRight(out, PlaceText(found.Place()), PlaceWidth);
    out += facts.Name;
    out += '\n';
    // out holds only whole lines at this point, so what is handed on never ends inside a row.
    DrainWhenLarge(out);
  }
}

void tTextReport::End(const tRunTotals& totals, std::string& out) {
  // The leading line break leaves an empty line between the table and the totals.
  out += "\n" + Plural(totals.Programs, "program", "programs") + " in " + Plural(totals.Files, "file", "files") +
         ": " + std::to_string(totals.Incompatible) + " incompatible, " + std::to_string(totals.Compatible) +
         " compatible, " + std::to_string(totals.NoHits) + " no hits, " +
         Plural(totals.Errors, "error", "errors") + "; " + SkippedText(totals) + "\n";
}

std::string SkippedText(const tRunTotals& totals) {
  std::uint64_t skipped = 0;
  for (const std::uint64_t count : totals.Skipped) skipped += count;
  std::string text = Plural(skipped, "file", "files") + " skipped";
  // The colon goes before the first reason that has files, and a comma before each later one. With
  // nothing skipped the loop adds nothing, and the text is "0 files skipped".
  const char* separator = ": ";
  for (std::size_t i = 0; i < totals.Skipped.size(); ++i) {
    if (totals.Skipped[i] == 0) continue;
    // The position in Skipped is the reason's value in tSkipReason, so the cast is right only
    // while the array is filled by that value.
    const tSkipTexts& texts = TextsOf(static_cast<tSkipReason>(i));
    text += separator + Plural(totals.Skipped[i], texts.One, texts.Many);
    separator = ", ";
  }
  return text;
}

}  // namespace engine
