#include "engine/reports/CsvReport.h"

#include "checker/ShownText.h"

namespace kavrocheck {

void AppendCsvField(std::string& out, std::string_view text) {
  const std::string field = scan::WithInvalidUtf8Shown(text);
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

void AppendValue(std::string& out, const tFieldValue& value) {
  switch (value.Type) {
    case tFieldValue::tType::Text: AppendCsvField(out, value.Text); break;
    case tFieldValue::tType::Number: out += std::to_string(value.Number); break;
    case tFieldValue::tType::None:
    case tFieldValue::tType::NameBytes:
    case tFieldValue::tType::TextBytes: break;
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

}  // namespace

void tCsvReport::Begin(std::string& out) {
  for (const auto& field : ProgramFields()) {
    if (!field.InCsv) continue;
    out += field.Name;
    out += ',';
  }
  for (const auto& field : UnpackedFields()) {
    if (!field.InCsv) continue;
    out += UnpackedName;
    out += '_';
    out += field.Name;
    out += ',';
  }
  out += UnpackNoteName;
  out += "\r\n";
}

void tCsvReport::Program(const tProgramReport& report, std::string& out) {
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
  AppendValue(out, UnpackNoteOf(report));
  out += "\r\n";
}

}  // namespace kavrocheck
