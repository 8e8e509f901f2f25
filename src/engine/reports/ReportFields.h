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
#include "engine/check/ProgramReport.h"

namespace kavrocheck {

struct tFieldValue {
  // NameBytes and TextBytes: the exact bytes of names that are not UTF-8
  // (JSON only).
  enum class tType : std::uint8_t { Text, Number, None, Names, NameBytes, TextBytes } Type = tType::None;
  std::string_view Text{};
  std::uint64_t Number = 0;
  std::span<const std::string> Names{};  // entry names, outermost first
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
  scan::tCounter Counter;
  std::string_view Name;
  std::string_view Title;
};
inline constexpr tCounterField CounterFields[] = {
    {scan::IncompatibleCalls, "incompatible_calls", "I-CALLS"},
    {scan::IncompatibleAddresses, "incompatible_addresses", "I-ADDR"},
    {scan::CompatibleCalls, "compatible_calls", "C-CALLS"},
    {scan::CompatibleAddresses, "compatible_addresses", "C-ADDR"},
    {scan::ZeroPageHits, "zero_page", "ZP"},
};

// The program's own fields, up to "unpacked"; the unpacked program's
// fields; then "unpack_note" (UnpackNoteField).
std::span<const tReportField<tProgramReport>> ProgramFields();
std::span<const tReportField<tUnpackedReport>> UnpackedFields();
inline constexpr std::string_view UnpackedName = "unpacked";
tFieldValue UnpackNoteOf(const tProgramReport& report);
inline constexpr std::string_view UnpackNoteName = "unpack_note";

}  // namespace kavrocheck
