// JSON Lines: one object per program, every field in every object.
#pragma once

#include "engine/reports/ReportFields.h"
#include "engine/reports/ReportWriter.h"

namespace kavrocheck {

class tJsonReport final : public tReportWriter {
 public:
  explicit tJsonReport(bool withHits) : WithHits(withHits) {}
  void Begin(std::string&) override {}
  void Program(const tProgramReport& report, std::string& out) override;
  void End(const tRunTotals&, std::string&) override {}

 private:
  bool WithHits;
};

// A JSON string: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kavrocheck
