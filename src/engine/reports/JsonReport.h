// JSON Lines: one object per program, every field in every object.
#pragma once

#include "engine/reports/ReportFields.h"
#include "engine/reports/ReportWriter.h"

namespace engine {

class tJsonReport final : public tReportWriter {
 public:
  explicit tJsonReport(bool withHits) : WithHits(withHits) {}
  void Begin(std::string&) override {}
  void Program(const tProgramReport& report, std::string& out) override;
  void End(const tRunTotals&, std::string&) override {}

 private:
  // withOffsets false: hits of an unpacked program, which has no offsets in the file.
  void AppendHits(std::string& out, const std::vector<tFoundHit>& hits, std::optional<std::uint16_t> load,
                  bool withOffsets) const;
  bool WithHits;
};

// A JSON string: quotes, backslashes and control characters escaped. Text
// that is not well-formed UTF-8 is written as it is shown in the text
// report ("\\xFF" for the byte 0xFF), so that it still reads as a name.
void AppendJsonString(std::string& out, std::string_view text);

// null for a name that is well-formed UTF-8 (its JSON string is exact),
// else the base64 of its bytes: no two names give the same object.
void AppendJsonNameBytes(std::string& out, std::string_view name);

}  // namespace engine
