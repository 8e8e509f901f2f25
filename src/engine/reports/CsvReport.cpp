/*
 * Turns program reports into CSV text by walking the shared field lists twice: once in Begin for
 * the titles and once per program for the values. Both walks leave out the same fields and spread
 * counts over the same columns, so a change to one needs the matching change to the other, or
 * values slide under the wrong titles. The text is appended to the caller's string, which may be
 * handed on between hit rows once it grows large.
 */
#include "engine/reports/CsvReport.h"

#include "checker/ShownText.h"

namespace engine {

void AppendCsvField(std::string& out, std::string_view text) {
  // The tests below look at the text as it will be written, not at the raw bytes. For example a,b
  // becomes "a,b" and =1+2 becomes "'=1+2".
  const std::string field = checker::WithInvalidUtf8Shown(text);
  // A spreadsheet runs a cell that starts like this as a formula; "-" alone,
  // standard input's name, is none.
  const bool formula = !field.empty() && field != "-" &&
                       std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
  if (!formula && field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

// Commas around a value are the caller's part; only counts put commas between their own columns. A
// value of type None writes nothing, which leaves its column empty.
void AppendValue(std::string& out, const tFieldValue& value) {
  switch (value.Type) {
    case tFieldValue::tType::Text: AppendCsvField(out, value.Text); break;
    case tFieldValue::tType::Number: out += std::to_string(value.Number); break;
    case tFieldValue::tType::Thousandths: out += ThousandthsText(value.Number); break;
    case tFieldValue::tType::None:
    case tFieldValue::tType::NameBytes:
    case tFieldValue::tType::TextBytes: break;
    case tFieldValue::tType::Counters:
      // A column each; empty ones when there are no counts.
      for (std::size_t i = 0; i < std::size(CounterFields); ++i) {
        // The comma is written even when there are no counts: five empty columns still need four
        // commas.
        if (i > 0) out += ',';
        if (value.Counters != nullptr) out += std::to_string((*value.Counters)[CounterFields[i].Counter]);
      }
      break;
    case tFieldValue::tType::Names: {
      // The names inside containers, outermost first, joined by "/".
      std::string joined;
      for (const std::string& name : value.Names) {
        if (!joined.empty()) joined += '/';
        joined += name;
      }
      AppendCsvField(out, joined);
      break;
    }
  }
}

constexpr std::string_view HitColumns = "offset,address,instruction,name,compatible,place";

}  // namespace

void tCsvReport::Begin(std::string& out) {
  for (const auto& field : ProgramFields()) {
    if (!field.InCsv) continue;
    out += field.Name;
    out += ',';
  }
  for (const auto& field : UnpackedFields()) {
    if (!field.InCsv) continue;
    // The prefix keeps titles apart: "load" becomes "unpacked_load" beside the program's own
    // "load".
    out += UnpackedName;
    out += '_';
    out += field.Name;
    out += ',';
  }
  out += UnpackNoteName;
  for (const auto& field : TrailingFields()) {
    // There is no report here to ask for a value's type, so the fields that take several columns
    // are known by name. Another field of counts would have to be named here too.
    if (field.Name == FileCountsName || field.Name == CodeCountsName) {
      // "file_counts": file_incompatible_calls, ...
      for (const tCounterField& counter : CounterFields) {
        out += ',';
        out += CountsPrefixOf(field.Name);
        out += counter.Name;
      }
    } else {
      out += ',';
      out += field.Name;
    }
  }
  if (WithHits) {
    out += ',';
    out += HitColumns;
  }
  out += "\r\n";
}

void tCsvReport::AppendProgramColumns(const tProgramReport& report, std::string& out) const {
  for (const auto& field : ProgramFields()) {
    if (!field.InCsv) continue;
    AppendValue(out, field.Of(report));
    out += ',';
  }
  // The unpacked program's columns stay empty when there is none.
  for (const auto& field : UnpackedFields()) {
    if (!field.InCsv) continue;
    if (report.Unpacked) AppendValue(out, field.Of(*report.Unpacked));
    out += ',';
  }
  // The commas change sides at the note: a field before it ends with one, a field after it begins
  // with one. So the row has no comma at its end, and hit columns can follow.
  AppendValue(out, UnpackNoteOf(report));
  for (const auto& field : TrailingFields()) {
    out += ',';
    AppendValue(out, field.Of(report));
  }
}

void tCsvReport::Program(const tProgramReport& report, std::string& out) {
  const std::vector<tFoundHit>& hits = CheckedHits(report);
  if (!WithHits || hits.empty()) {
    AppendProgramColumns(report, out);
    // One comma for each of the six names in HitColumns; the two must change together.
    if (WithHits) out += ",,,,,,";
    out += "\r\n";
    return;
  }
  // The program's columns are the same on each of its rows.
  std::string program;
  AppendProgramColumns(report, program);
  const std::optional<std::uint16_t> load = CheckedLoad(report);
  for (const tFoundHit& found : hits) {
    const tHitFacts facts = FactsOf(found.Hit());
    out += program;
    out += ',';
    if (!report.Unpacked) out += std::to_string(found.Offset());  // an unpacked program has none in the file
    out += ',';
    // The offset still gives the address where its own column was left empty.
    out += std::to_string(AddressOf(load, found.Offset()));
    out += ',';
    out += facts.Mnemonic;
    out += ' ';
    out += OperandText(facts);
    out += ',';
    AppendCsvField(out, facts.Name);
    out += facts.Compatible ? ",true," : ",false,";
    out += PlaceText(found.Place());
    out += "\r\n";
    // Called only after a whole row. The program's columns are kept in a string of their own, so
    // emptying out loses nothing that later rows need.
    DrainWhenLarge(out);
  }
}

}  // namespace engine
