// RFC 4180 CSV: a header row, then one row per program with the fields of
// the JSON report, lines ended by CR LF. With hits, one row per hit
// instead: the program's columns, then the hit's; a program without hits
// keeps one row, its hit columns empty.
#pragma once

#include "engine/reports/ReportFields.h"
#include "engine/reports/ReportWriter.h"

namespace engine {

class tCsvReport final : public tReportWriter {
 public:
  explicit tCsvReport(bool withHits = false) : WithHits(withHits) {}
  void Begin(std::string& out) override;
  void Program(const tProgramReport& report, std::string& out) override;
  void End(const tRunTotals&, std::string&) override {}

 private:
  void AppendProgramColumns(const tProgramReport& report, std::string& out) const;
  bool WithHits;
};

// A field, quoted when it holds a comma, a quote, CR or LF. One that a
// spreadsheet would take for a formula (it starts with =, +, -, @, tab or
// CR, and is not "-" alone) is quoted and begins with a single quote;
// bytes that are not UTF-8 are written as "\\xFF".
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace engine
