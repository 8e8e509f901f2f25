#include "kavrocheck/reports/ReportWriter.h"

#include "checker/NumToStr.h"
#include "kavrocheck/reports/CsvReport.h"
#include "kavrocheck/reports/JsonReport.h"
#include "kavrocheck/reports/TextReport.h"

namespace kavrocheck {

std::string OffsetText(std::uint64_t offset) {
  char digits[kavroscan::MaxOffsetDigits];
  return "$" + std::string(digits, kavroscan::OffsetToHex(offset, digits));
}

std::string OperandText(const tHitFacts& facts) {
  if (facts.ZeroPage) {
    const auto digits = kavroscan::ByteToHex(static_cast<std::uint8_t>(facts.Operand));
    return "$" + std::string(digits.data(), digits.size());
  }
  const auto digits = kavroscan::WordToHex(facts.Operand);
  return "$" + std::string(digits.data(), digits.size());
}

std::unique_ptr<tReportWriter> MakeReportWriter(tFormat format, bool withHits) {
  switch (format) {
    case tFormat::Csv: return std::make_unique<tCsvReport>();
    case tFormat::Json: return std::make_unique<tJsonReport>(withHits);
    case tFormat::Text: break;
  }
  return std::make_unique<tTextReport>(withHits);
}

}  // namespace kavrocheck
