/*
 * Picks the writer for a report format, and forms the operand text that the CSV and text rows
 * share.
 */
#include "engine/reports/ReportWriter.h"

#include <algorithm>

#include "checker/NumToStr.h"
#include "engine/reports/CsvReport.h"
#include "engine/reports/JsonReport.h"
#include "engine/reports/TextReport.h"

namespace engine {

std::string OperandText(const tHitFacts& facts) {
  // The cast keeps only the low byte.
  return facts.ZeroPage ? checker::ByteText(static_cast<std::uint8_t>(facts.Operand)) : checker::WordText(facts.Operand);
}

std::unique_ptr<tReportWriter> MakeReportWriter(tFormat format, bool withHits, bool withColour) {
  switch (format) {
    case tFormat::Csv: return std::make_unique<tCsvReport>(withHits);
    case tFormat::Json: return std::make_unique<tJsonReport>(withHits);
    case tFormat::Text: break;
  }
  // The text format arrives here through its break, and is the only one that takes the colour
  // setting.
  return std::make_unique<tTextReport>(withHits, withColour);
}

}  // namespace engine
