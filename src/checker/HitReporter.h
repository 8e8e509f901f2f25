// Turns a hit found by the scanner into its line on the output and its count,
// as far as the check mode asks for it.
#pragma once

#include <array>
#include <cstdint>

#include "checker/HitCatalogue.h"
#include "driver/OutputBuffer.h"

namespace kavroscan {

struct tCheckMode {
  bool CheckIncompatible = true;  // report entries marked 0
  bool CheckCompatible = true;    // report entries marked 1
};

using tHitCounters = std::array<std::uint64_t, CounterCount>;

// Writes one hit line in the four pieces a line is made of.
void WriteHitLine(tOutputBuffer& output, std::uint64_t offset, const tHit& hit);

class tHitReporter {
 public:
  tHitReporter(tOutputBuffer& output, tCheckMode mode);

  void Report(int hitIndex, std::uint64_t offset) {
    const tHit& hit = HitCatalogue.Hits[static_cast<std::size_t>(hitIndex)];
    if (((ReportedCounters >> hit.Counter) & 1u) == 0) return;
    WriteHitLine(Output, offset, hit);
    ++Counters[hit.Counter];  // only once the whole line is out
  }

  tHitCounters Counters{};

 private:
  tOutputBuffer& Output;
  unsigned ReportedCounters;  // bit per tCounter
};

}  // namespace kavroscan
