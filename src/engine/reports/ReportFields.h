// The fields of a program's report, in the order every format gives them:
// one list that the CSV header, the CSV rows and the JSON objects are all
// written from. A packed program's unpacked program has fields of its own;
// hits are not fields (JSON writes them as a list, CSV not at all).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "checker/HitCatalogue.h"
#include "engine/model/ProgramReport.h"

namespace engine {

struct tFieldValue {
  // NameBytes and TextBytes: the exact bytes of names that are not UTF-8
  // (JSON only).
  // Counters: the five counts, a JSON object or a CSV column each; none
  // (Counters null) when there are none.
  // Thousandths: a number from 0 to 1 in thousandths (Number), written as
  // a decimal fraction.
  enum class tType : std::uint8_t { Text, Number, None, Names, NameBytes, TextBytes, Counters, Thousandths } Type =
      tType::None;
  std::string_view Text{};
  std::uint64_t Number = 0;
  std::span<const std::string> Names{};  // entry names, outermost first
  const checker::tHitCounters* Counters = nullptr;
};

template <class tReport>
struct tReportField {
  std::string_view Name;
  tFieldValue (*Of)(const tReport& report);
  bool InCsv = true;
};

// The five counters: their field names, and their column titles in the
// text report.
struct tCounterField {
  checker::tCounter Counter;
  std::string_view Name;
  std::string_view Title;
};
// Zero-page hits are writes of the device number and secondary address,
// which are compatible.
inline constexpr tCounterField CounterFields[] = {
    {checker::IncompatibleCalls, "incompatible_calls", "INC-CALLS"},
    {checker::IncompatibleAddresses, "incompatible_addresses", "INC-ADDRS"},
    {checker::CompatibleCalls, "compatible_calls", "COMP-CALLS"},
    {checker::CompatibleAddresses, "compatible_addresses", "COMP-ADDRS"},
    {checker::ZeroPageHits, "zero_page", "COMP-ZP"},
};

// The program's fields, up to "unpacked"; the unpacked program's fields;
// "unpack_note" (UnpackNoteOf); then the trailing fields. The five counts
// at the top are those of the program checked (CheckedCounters): for a
// packed program the one it unpacks to, which its verdict comes from; the
// file's own are "file_counts", among the trailing fields.
std::span<const tReportField<tProgramReport>> ProgramFields();
std::span<const tReportField<tUnpackedReport>> UnpackedFields();
inline constexpr std::string_view UnpackedName = "unpacked";
tFieldValue UnpackNoteOf(const tProgramReport& report);
inline constexpr std::string_view UnpackNoteName = "unpack_note";
std::span<const tReportField<tProgramReport>> TrailingFields();
inline constexpr std::string_view FileCountsName = "file_counts";
inline constexpr std::string_view CodeCountsName = "code_counts";
// "file_counts" and "code_counts" are CSV columns "file_incompatible_calls"...
std::string_view CountsPrefixOf(std::string_view countsName);
// 431 thousandths: "0.431"; 500: "0.5"; 1000: "1".
std::string ThousandthsText(std::uint64_t thousandths);
// The place of a hit as reports name it.
std::string_view PlaceText(tCodePlace place);

}  // namespace engine
