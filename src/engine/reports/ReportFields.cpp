/*
 * Builds the field lists that the report writers walk, each entry pairing a name with a function
 * that reads its value from a report. The lists for a program and for its unpacked program are
 * joined at compile time from fixed entries and from ones derived from CounterFields, so a counter
 * added there reaches both. Entries are written in list order. The values hold views and pointers
 * into the report, which must outlive them.
 */
#include "engine/reports/ReportFields.h"

#include <array>
#include <utility>

#include "engine/containers/Kind.h"

namespace engine {

namespace {

using tType = tFieldValue::tType;

tFieldValue Text(std::string_view text) { return {tType::Text, text}; }
tFieldValue Number(std::uint64_t number) { return {tType::Number, {}, number}; }
// An empty string counts as absent, so a report without an error gives null in JSON and an empty
// CSV column. The parameter is a reference because the value keeps a view of the string; a copy
// would be gone on return.
tFieldValue TextOrNone(const std::string& text) { return text.empty() ? tFieldValue{} : Text(text); }
template <class tNumber>
tFieldValue NumberOrNone(const std::optional<tNumber>& number) {
  return number ? Number(*number) : tFieldValue{};
}

// The two overloads let CounterFieldsOf read either kind of report with the same lambda.
const checker::tHitCounters& CountersOf(const tProgramReport& report) { return CheckedCounters(report); }
const checker::tHitCounters& CountersOf(const tUnpackedReport& unpacked) { return unpacked.Counters; }

// The counter fields of a report, in CounterFields' order.
template <class tReport, std::size_t... I>
constexpr auto CounterFieldsOf(std::index_sequence<I...>) {
  return std::array<tReportField<tReport>, sizeof...(I)>{tReportField<tReport>{
      CounterFields[I].Name, [](const tReport& r) { return Number(CountersOf(r)[CounterFields[I].Counter]); }}...};
}

template <class tReport, std::size_t N, std::size_t M>
constexpr std::array<tReportField<tReport>, N + M> Join(const std::array<tReportField<tReport>, N>& a,
                                                         const std::array<tReportField<tReport>, M>& b) {
  std::array<tReportField<tReport>, N + M> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) all[N + i] = b[i];
  return all;
}

constexpr auto Counts = std::make_index_sequence<std::size(CounterFields)>();

using tProgramField = tReportField<tProgramReport>;
// The size must equal the number of entries. A larger one compiles, but leaves a last entry with
// an empty name and a null function for the writers to call.
constexpr std::array<tProgramField, 6> ProgramHead = {{
    {"file", [](const tProgramReport& r) { return Text(r.File); }},
    {"entry", [](const tProgramReport& r) { return tFieldValue{tType::Names, {}, 0, r.Entry}; }},
    {"kind", [](const tProgramReport& r) { return Text(KindName(r.Kind)); }},
    {"type", [](const tProgramReport& r) { return Text(r.Type); }},
    {"load", [](const tProgramReport& r) { return NumberOrNone(r.Load); }},
    {"size", [](const tProgramReport& r) { return Number(r.Size); }},
}};
constexpr std::array<tProgramField, 4> ProgramTail = {{
    {"verdict", [](const tProgramReport& r) { return Text(VerdictName(VerdictOf(r))); }},
    {"error", [](const tProgramReport& r) { return TextOrNone(r.Error); }},
    {"file_bytes", [](const tProgramReport& r) { return tFieldValue{tType::TextBytes, r.File}; }, false},
    {"entry_bytes", [](const tProgramReport& r) { return tFieldValue{tType::NameBytes, {}, 0, r.Entry}; }, false},
}};
constexpr auto AllProgramFields = Join(Join(ProgramHead, CounterFieldsOf<tProgramReport>(Counts)), ProgramTail);

using tUnpackedField = tReportField<tUnpackedReport>;
constexpr std::array<tUnpackedField, 5> UnpackedHead = {{
    {"load", [](const tUnpackedReport& u) { return Number(u.Load); }},
    {"size", [](const tUnpackedReport& u) { return Number(u.Size); }},
    {"start", [](const tUnpackedReport& u) { return NumberOrNone(u.Start); }},
    {"stages", [](const tUnpackedReport& u) { return Number(u.Stages); }},
    {"cycles", [](const tUnpackedReport& u) { return Number(u.Cycles); }, false},
}};
constexpr auto AllUnpackedFields = Join(UnpackedHead, CounterFieldsOf<tUnpackedReport>(Counts));

tFieldValue ConfidenceField(const tProgramReport& r) {
  const std::optional<tConfidence> confidence = ConfidenceOf(r);
  return confidence ? Text(ConfidenceName(*confidence)) : tFieldValue{};
}

// An error hides the code summary even if the report has one, and the result may be null without
// an error too. "code_counts" and "code_share" both go through here, so neither shows figures in
// an error row.
const tCodeSummary* TracedCode(const tProgramReport& r) {
  return r.Error.empty() ? r.Code.get() : nullptr;
}

tFieldValue CodeShareField(const tProgramReport& r) {
  const tCodeSummary* code = TracedCode(r);
  // Zero bytes would be a division by zero; the share is then absent, not 0.
  if (code == nullptr || code->Bytes == 0) return {};
  // Adding half the divisor rounds to the nearest thousandth: 2 of 3 bytes give (2000 + 1) / 3 =
  // 667, where plain division would give 666.
  return {tType::Thousandths, {}, (code->CodeBytes * 1000 + code->Bytes / 2) / code->Bytes};
}

constexpr std::array<tProgramField, 6> AllTrailingFields = {{
    {FileCountsName,
     [](const tProgramReport& r) {
       // No counts in an error row: JSON's null, CSV's empty columns.
       return tFieldValue{tType::Counters, {}, 0, {}, r.Error.empty() ? &r.Counters : nullptr};
     }},
    {"checked", [](const tProgramReport& r) { return r.Error.empty() ? Text(CheckedName(r)) : tFieldValue{}; }},
    {"note", [](const tProgramReport& r) { return TextOrNone(r.Note); }},
    {"confidence", ConfidenceField},
    {CodeCountsName,
     [](const tProgramReport& r) {
       const tCodeSummary* code = TracedCode(r);
       return tFieldValue{tType::Counters, {}, 0, {}, code != nullptr ? &code->Code : nullptr};
     }},
    {"code_share", CodeShareField},
}};

}  // namespace

std::span<const tReportField<tProgramReport>> ProgramFields() { return AllProgramFields; }
std::span<const tReportField<tUnpackedReport>> UnpackedFields() { return AllUnpackedFields; }
tFieldValue UnpackNoteOf(const tProgramReport& report) { return TextOrNone(report.UnpackNote); }
std::span<const tReportField<tProgramReport>> TrailingFields() { return AllTrailingFields; }

std::string_view CountsPrefixOf(std::string_view countsName) {
  // "file_counts" has 11 characters and "counts" 6, so the first 5 remain: "file_". The name must
  // end in "counts", as nothing here checks it.
  return countsName.substr(0, countsName.size() - std::string_view("counts").size());
}

std::string ThousandthsText(std::uint64_t thousandths) {
  // From here on the value is 1 to 999, so it has a digit other than zero, and the loop that
  // strips zeros stops before the point.
  if (thousandths >= 1000) return "1";
  if (thousandths == 0) return "0";
  // Adding 1000 keeps the leading zeros: 5 becomes "1005", then ".005" and "0.005". 500 goes
  // through "0.500" and is stripped to "0.5".
  std::string text = std::to_string(1000 + thousandths);
  text[0] = '.';
  text.insert(text.begin(), '0');
  while (text.back() == '0') text.pop_back();
  return text;
}

std::string_view PlaceText(tCodePlace place) { return trace::PlaceName(place); }

}  // namespace engine
