/*
 * Prints the counts after a scan, giving each line its own failure site so that a failed write can
 * be traced to it.
 */
#include "driver/Summary.h"

#include <string_view>

#include "checker/NumToStr.h"

namespace kavroscan {

using checker::CompatibleAddresses;
using checker::CompatibleCalls;
using checker::CountToDecimal;
using checker::IncompatibleAddresses;
using checker::IncompatibleCalls;
using checker::MaxDecimalDigits;
using checker::ZeroPageHits;
using checker::tCheckMode;
using checker::tHitCounters;

namespace {
// Label and number share one place, so a failure in either reports the same code.
void PutCountLine(tOutputBuffer& output, std::string_view label, std::uint64_t count, tFailureSite place) {
  char digits[MaxDecimalDigits];
  output.Put(label, place);
  output.PutLine({digits, CountToDecimal(count, digits)}, place);
}

// n counts from 1: Line(4) is SummaryLine1 + 3, 0x00A01204.
tFailureSite Line(unsigned n) { return NthPlace(tFailureSite::SummaryLine1, n - 1); }
}  // namespace

void WriteSummary(tOutputBuffer& output, tCheckMode mode, const tHitCounters& counters) {
  output.PutLine("", Line(1));
  if (mode.CheckIncompatible) {
    output.PutLine("KAVRO incompatible routines or addresses", Line(2));
    PutCountLine(output, "Calls: ", counters[IncompatibleCalls], Line(3));
    PutCountLine(output, "Addresses: ", counters[IncompatibleAddresses], Line(4));
  }
  // Line numbers belong to the text, not to what was printed: without the block above, this still
  // starts at Line(5).
  if (mode.CheckCompatible) {
    output.PutLine("", Line(5));
    output.PutLine("KAVRO compatible routines or addresses", Line(6));
    PutCountLine(output, "Calls: ", counters[CompatibleCalls], Line(7));
    PutCountLine(output, "Addresses: ", counters[CompatibleAddresses], Line(8));
    PutCountLine(output, "ZeroPage addresses: ", counters[ZeroPageHits], Line(9));
  }
}

}  // namespace kavroscan
