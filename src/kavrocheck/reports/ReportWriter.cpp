/*
 * Formats offsets and operands as hexadecimal with a leading "$" and picks the writer for the
 * chosen report format.
 */
#include "kavrocheck/reports/ReportWriter.h"

#include <algorithm>

#include "checker/NumToStr.h"
#include "kavrocheck/reports/CsvReport.h"
#include "kavrocheck/reports/JsonReport.h"
#include "kavrocheck/reports/TextReport.h"

namespace kavrocheck {

std::string OffsetText(std::uint64_t offset) {
  char text[1 + kavroscan::MaxOffsetDigits] = {'$'};
  // The text has no closing zero, so the string is built from the digit count OffsetToHex returns
  // plus one for the "$".
  return {text, 1 + kavroscan::OffsetToHex(offset, text + 1)};
}

std::string OperandText(const tHitFacts& facts) {
  char text[5] = {'$'};
  // Zero-page operands get two digits, others four: 0x12 becomes "$12", 0x1234 becomes "$1234".
  if (facts.ZeroPage) {
    const auto digits = kavroscan::ByteToHex(static_cast<std::uint8_t>(facts.Operand));
    std::copy(digits.begin(), digits.end(), text + 1);
    return {text, 3};
  }
  const auto digits = kavroscan::WordToHex(facts.Operand);
  std::copy(digits.begin(), digits.end(), text + 1);
  return {text, 5};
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
