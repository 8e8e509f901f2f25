// The readable report: a table with one line per program (verdict, the
// five counts, where the program is), each program's hits under it when
// asked for, and a summary line.
#pragma once

#include "engine/reports/ReportFields.h"
#include "engine/reports/ReportWriter.h"

namespace kavrocheck {

class tTextReport final : public tReportWriter {
 public:
  explicit tTextReport(bool withHits) : WithHits(withHits) {}
  void Begin(std::string& out) override;
  void Program(const tProgramReport& report, std::string& out) override;
  void End(const tRunTotals& totals, std::string& out) override;

 private:
  bool WithHits;
};

}  // namespace kavrocheck
