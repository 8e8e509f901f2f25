// The text, CSV and JSON reports of programs whose file and entry names
// and messages are any bytes at all: the text report stays one line per
// program with no control byte and only UTF-8, a CSV row never starts with
// a formula, JSON stays valid UTF-8 without raw control characters, and
// the name a program would be saved under is one plain file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checker/ShownText.h"
#include "engine/reports/ReportWriter.h"
#include "kavrocheck/cli/SavedPrograms.h"

using namespace engine;
using kavrocheck::SavedName;

namespace {

// The input, cut at each 0x00: the file's name, then entry names; a piece
// that starts with '!' is the error message instead.
tProgramReport ReportOf(std::string_view data) {
  tProgramReport report;
  bool first = true;
  for (std::size_t start = 0; start <= data.size();) {
    std::size_t end = data.find('\0', start);
    if (end == std::string_view::npos) end = data.size();
    const std::string_view piece = data.substr(start, end - start);
    if (first) {
      report.File = piece;
      first = false;
    } else if (!piece.empty() && piece.front() == '!') {
      report.Error = piece.substr(1);
    } else {
      report.Entry.emplace_back(piece);
    }
    start = end + 1;
  }
  return report;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tProgramReport report = ReportOf({reinterpret_cast<const char*>(data), size});

  std::string text;
  MakeReportWriter(tFormat::Text, true)->Program(report, text);
  Require(checker::IsValidUtf8(text) && !checker::NeedsShowing(text.substr(0, text.size() - 1)));
  Require(text.find('\n') == text.size() - 1);

  std::string csv;
  MakeReportWriter(tFormat::Csv, false)->Program(report, csv);
  Require(checker::IsValidUtf8(csv));
  Require(csv.empty() || std::string_view("=+-@\t\r").find(csv.front()) == std::string_view::npos ||
          csv.starts_with("-,"));

  std::string json;
  MakeReportWriter(tFormat::Json, true)->Program(report, json);
  Require(checker::IsValidUtf8(json) && json.back() == '\n');
  for (std::size_t i = 0; i + 1 < json.size(); ++i) Require(static_cast<unsigned char>(json[i]) >= 0x20);

  // The name an unpacked program is saved under: one plain file name.
  const std::string saved = SavedName(report);
  Require(!saved.empty() && saved.size() <= 101 && saved.front() != '.' && saved.back() != '.');
  for (const char c : saved) {
    Require(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20 &&
            static_cast<unsigned char>(c) < 0x7F);
  }
  return 0;
}
