#include "kavrocheck/reports/CsvReport.h"

namespace kavrocheck {

using namespace kavroscan;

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
      "compatible_addresses,zero_page,verdict,error\r\n";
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
  out += "\r\n";
}

}  // namespace kavrocheck
