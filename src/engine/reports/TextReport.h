// The readable report: a table with one line per program (verdict, the
// five counts, where the program is), each program's hits under it when
// asked for, and a summary line.
#pragma once

#include "engine/reports/ReportFields.h"
#include "engine/reports/ReportWriter.h"

namespace engine {

class tTextReport final : public tReportWriter {
 public:
  // withColour: verdicts and incompatible hits in ANSI colours.
  tTextReport(bool withHits, bool withColour) : WithHits(withHits), WithColour(withColour) {}
  void Begin(std::string& out) override;
  void Program(const tProgramReport& report, std::string& out) override;
  void End(const tRunTotals& totals, std::string& out) override;

 private:
  void Coloured(std::string& out, std::string_view text, std::string_view colour, std::size_t width) const;
  bool WithHits;
  bool WithColour;
};

// "12 files skipped: 9 not C64 kinds, 3 links"
std::string SkippedText(const tRunTotals& totals);

}  // namespace engine
