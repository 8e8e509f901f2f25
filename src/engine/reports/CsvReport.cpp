#include "engine/reports/CsvReport.h"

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

namespace {

void AppendCounts(std::string& out, const tHitCounters& counters) {
  for (tCounter counter : {IncompatibleCalls, IncompatibleAddresses, CompatibleCalls, CompatibleAddresses, ZeroPageHits}) {
    out += ',';
    out += std::to_string(counters[counter]);
  }
}

}  // namespace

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
  AppendCounts(out, report.Counters);
  out += ',';
  out += VerdictName(VerdictOf(report));
  out += ',';
  AppendCsvField(out, report.Error);
  // The unpacked program's columns stay empty when there is none.
  if (report.Unpacked) {
    const tUnpackedReport& unpacked = *report.Unpacked;
    out += ',' + std::to_string(unpacked.Load) + ',' + std::to_string(unpacked.Size) + ',';
    if (unpacked.Start) out += std::to_string(*unpacked.Start);
    out += ',' + std::to_string(unpacked.Stages);
    AppendCounts(out, unpacked.Counters);
  } else {
    out += ",,,,,,,,,";
  }
  out += ',';
  AppendCsvField(out, report.UnpackNote);
  out += "\r\n";
}

}  // namespace kavrocheck
