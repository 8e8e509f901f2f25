// The page's entry points into the same core that kavrocheck uses: one
// file at a time, given by its name and bytes, checked as kavrocheck checks
// a file named on the command line, and reported as kavrocheck's JSON Lines
// (with hits) and CSV rows print it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/archives/MemoryFile.h"
#include "engine/check/CheckFile.h"
#include "engine/containers/Kind.h"
#include "engine/containers/ZipCode.h"
#include "engine/reports/CsvReport.h"
#include "engine/reports/JsonReport.h"
#include "engine/reports/ReportWriter.h"
#include "os/Input.h"

namespace page {

using namespace engine;

using os::tInputFile;
using os::tInputs;
namespace {

// The one file being checked, held by the page. For a Zip-Code set the
// page sends its parts together, as the set reader takes them; each part
// is then a file of its own name.
class tPageInput final : public tInputs {
 public:
  tPageInput(std::string name, std::span<const std::uint8_t> bytes) : Name(std::move(name)), Bytes(bytes) {}

  int Open(const std::string& path, bool /*withoutBlocking*/, std::unique_ptr<tInputFile>& file) override {
    if (ZipCodePart(Name)) {
      const std::optional<unsigned> part = ZipCodePart(path);
      if (!part || ZipCodeSibling(path, 1) != ZipCodeSibling(Name, 1)) return ENOENT;
      const std::optional<std::span<const std::uint8_t>> bytes = PartOf(*part);
      if (!bytes) return ENOENT;
      file = std::make_unique<tMemoryFile>(*bytes);
      return 0;
    }
    if (path != Name) return ENOENT;
    file = std::make_unique<tMemoryFile>(Bytes);
    return 0;
  }
  std::unique_ptr<tInputFile> StandardInput() override {
    return std::make_unique<tMemoryFile>(std::span<const std::uint8_t>{});
  }

 private:
  // Part n of the set in Bytes: a four-byte length (0xFFFFFFFF when the
  // part is not there) and the bytes, for parts 1 to 5.
  std::optional<std::span<const std::uint8_t>> PartOf(unsigned part) const {
    std::size_t at = 0;
    for (unsigned n = 1; n <= ZipCodeParts; ++n) {
      if (Bytes.size() - at < 4) return std::nullopt;
      std::uint32_t length = 0;
      for (unsigned b = 0; b < 4; ++b) length |= std::uint32_t{Bytes[at + b]} << (8 * b);
      at += 4;
      if (length == 0xFFFFFFFF) {
        if (n == part) return std::nullopt;
        continue;
      }
      if (Bytes.size() - at < length) return std::nullopt;
      if (n == part) return Bytes.subspan(at, length);
      at += length;
    }
    return std::nullopt;
  }
  std::string Name;
  std::span<const std::uint8_t> Bytes;
};

std::string Json, Csv, Operands, Bars;

}  // namespace
}  // namespace page

extern "C" {

// Checks one file; afterwards kavro_json and kavro_csv give its reports.
void kavro_check(const char* name, const std::uint8_t* bytes, std::size_t size) {
  using namespace page;
  tPageInput input(name, {bytes, size});
  tWorkItem item{name, false, KindFromExtension(name), {}};
  tWorkerState state;
  tCheckOptions options{{true, true}, true};
  options.KeepCodeBar = true;
  const std::vector<tProgramReport> reports = CheckFile(input, item, options, state);
  Json.clear();
  Csv.clear();
  tJsonReport json(true);
  tCsvReport csv;
  // Each shown hit's operand as kavrocheck's text shows it ("$BA" for the
  // zero-page form, "$00BA" for the absolute one), which JSON does not tell.
  // A packed program's shown hits are those of the program it unpacks to.
  // Each program's code map as a bar of parts, each the share of its bytes
  // reached as code (0 to 255), or null when it was not traced.
  Operands = "[";
  Bars = "[";
  for (const tProgramReport& report : reports) {
    if (report.Skipped) continue;  // entries of kinds not known, in an archive
    if (Bars.size() > 1) Bars += ",";
    if (report.Code && report.Error.empty()) {
      Bars += "[";
      for (std::size_t i = 0; i < report.Code->Bar.size(); ++i) {
        if (i > 0) Bars += ",";
        Bars += std::to_string(report.Code->Bar[i]);
      }
      Bars += "]";
    } else {
      Bars += "null";
    }
    json.Program(report, Json);
    csv.Program(report, Csv);
    if (Operands.size() > 1) Operands += ",";
    Operands += "[";
    const std::vector<tFoundHit>& hits = report.Unpacked ? report.Unpacked->Hits : report.Hits;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (i > 0) Operands += ",";
      Operands += "\"" + OperandText(FactsOf(hits[i].Hit())) + "\"";
    }
    Operands += "]";
  }
  Operands += "]";
  Bars += "]";
}

// What the engine reads and reports, for the page: the kinds with their
// extensions ('#' a digit) and whether they are archives, and the counter
// fields in the order of the report.
const char* kavro_facts() {
  using namespace page;
  static std::string facts;
  if (!facts.empty()) return facts.c_str();
  facts = "{\"kinds\": [";
  for (const tKindInfo& kind : AllKinds()) {
    if (facts.back() != '[') facts += ", ";
    facts += "{\"name\": ";
    AppendJsonString(facts, kind.Name);
    facts += ", \"extensions\": [";
    for (const std::string_view extension : kind.Extensions) {
      if (extension.empty()) continue;
      if (facts.back() != '[') facts += ", ";
      AppendJsonString(facts, extension);
    }
    facts += kind.Class == tKindClass::Archive ? "], \"archive\": true}" : "], \"archive\": false}";
  }
  facts += "], \"counters\": [";
  for (const tCounterField& counter : CounterFields) {
    if (facts.back() != '[') facts += ", ";
    AppendJsonString(facts, counter.Name);
  }
  facts += "]}";
  return facts.c_str();
}

const char* kavro_json() { return page::Json.c_str(); }
const char* kavro_bars() { return page::Bars.c_str(); }
const char* kavro_csv() { return page::Csv.c_str(); }
const char* kavro_operands() { return page::Operands.c_str(); }

// The CSV header row, as kavrocheck prints it first.
const char* kavro_csv_header() {
  static std::string header;
  if (header.empty()) engine::tCsvReport().Begin(header);
  return header.c_str();
}

}  // extern "C"
