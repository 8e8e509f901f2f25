/*
 * Writes the fixed usage text, pairing each line with the failure site of its position.
 */
#include "driver/UsageText.h"

#include <iterator>
#include <string_view>

namespace kavroscan {

namespace {
constexpr std::string_view UsageLines[] = {
    "Kavroscan V1.0 - KERNAL calls and addresses in C64 program files",
    "Checks all important KAVRO calls and addresses.",
    "",
    "Usage: Kavroscan filename [/i or /c]",
    "      /i - check only KAVRO incompatible Calls/Addresses",
    "      /c - check only KAVRO compatible Calls/Addresses",
    "       without parameter - check all suspected Calls/Addresses",
    "",
    "",
    "Questions and reports: see README.md of the Kavroscan distribution.",
};
// Sites are named only up to UsageLine10; an eleventh line would get a code past it.
static_assert(std::size(UsageLines) == 10);
}  // namespace

void WriteUsage(tOutputBuffer& output) {
  unsigned line = 0;
  for (std::string_view text : UsageLines) {
    // The first line adds 0, the tenth adds 9: 0x00A01001 + 9 is UsageLine10.
    output.PutLine(text, NthPlace(tFailureSite::UsageLine1, line++));
  }
}

}  // namespace kavroscan
