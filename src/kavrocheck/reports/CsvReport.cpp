/*
 * Writes the report as CSV: a header line, then one row of 23 columns for each program passed in.
 * Begin and Program must keep the same column order, since nothing but position ties a value to
 * its heading. Missing values leave their column empty rather than dropping it.
 */
#include "kavrocheck/reports/CsvReport.h"

namespace kavrocheck {

using namespace kavroscan;

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c".
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void tCsvReport::Begin(std::string& out) {
  out +=
      "file,entry,kind,type,load,size,incompatible_calls,incompatible_addresses,compatible_calls,"
      "compatible_addresses,zero_page,verdict,error,unpacked_load,unpacked_size,unpacked_start,unpacked_stages,"
      "unpacked_incompatible_calls,unpacked_incompatible_addresses,unpacked_compatible_calls,"
      "unpacked_compatible_addresses,unpacked_zero_page,unpack_note\r\n";
}

void tCsvReport::Program(const tProgramReport& report, std::string& out) {
  AppendCsvField(out, report.File);
  out += ',';
  // The names inside containers, outermost first, joined by "/".
  std::string entry;
  for (const std::string& name : report.Entry) {
    if (!entry.empty()) entry += '/';
    entry += name;
  }
  AppendCsvField(out, entry);
  out += ',';
  out += KindName(report.Kind);
  out += ',';
  AppendCsvField(out, report.Type);
  out += ',';
  if (report.Load) out += std::to_string(*report.Load);
  out += ',';
  out += std::to_string(report.Size);
  for (tCounter counter : {IncompatibleCalls, IncompatibleAddresses, CompatibleCalls, CompatibleAddresses, ZeroPageHits}) {
    out += ',';
    out += std::to_string(report.Counters[counter]);
  }
  out += ',';
  out += VerdictName(VerdictOf(report));
  out += ',';
  AppendCsvField(out, report.Error);
  // The unpacked program's columns stay empty when there is none.
  const tUnpackedReport* unpacked = report.Unpacked ? &*report.Unpacked : nullptr;
  // The comma is written even without an unpacked program, which keeps later columns in place. The
  // calls below test the pointer again because their argument is evaluated before this check runs.
  const auto number = [&](auto value) {
    out += ',';
    if (unpacked != nullptr) out += std::to_string(value);
  };
  number(unpacked ? unpacked->Load : 0);
  number(unpacked ? unpacked->Size : 0);
  out += ',';
  // An unpacked program may lack a start address, so this column can be empty while its neighbours
  // are filled.
  if (unpacked != nullptr && unpacked->Start) out += std::to_string(*unpacked->Start);
  number(unpacked ? unpacked->Stages : 0);
  for (tCounter counter : {IncompatibleCalls, IncompatibleAddresses, CompatibleCalls, CompatibleAddresses, ZeroPageHits}) {
    number(unpacked ? unpacked->Counters[counter] : 0);
  }
  out += ',';
  AppendCsvField(out, report.UnpackNote);
  out += "\r\n";
}

}  // namespace kavrocheck
