// Where the scanner's hits go. The scan finds a hit and asks the reporter;
// the reporter applies the check mode, hands the hit to the sink that the
// front end supplied (kavroscan writes its hit line, kavrocheck keeps the
// hit in its report) and counts it once the sink has taken it.
#pragma once

#include <array>
#include <cstdint>

#include "checker/HitCatalogue.h"

namespace checker {

struct tCheckMode {
  bool CheckIncompatible = true;  // report entries marked 0
  bool CheckCompatible = true;    // report entries marked 1
};

using tHitCounters = std::array<std::uint64_t, CounterCount>;

class tHitSink {
 public:
  // offset: of the opcode, from the first byte of the scanned bytes. May
  // throw; the hit is then not counted.
  virtual void TakeHit(const tHit& hit, std::uint64_t offset) = 0;

 protected:
  ~tHitSink() = default;
};

class tHitReporter {
 public:
  tHitReporter(tHitSink& sink, tCheckMode mode);

  void Report(int hitIndex, std::uint64_t offset) {
    const tHit& hit = HitCatalogue.Hits[static_cast<std::size_t>(hitIndex)];
    if (((ReportedCounters >> hit.Counter) & 1u) == 0) return;
    Sink.TakeHit(hit, offset);
    ++Counters[hit.Counter];  // only once the sink has the whole hit
  }

  // A hit that another reporter with the same mode let through already:
  // handed to the sink and counted, as Report does after its test.
  void Replay(const tHit& hit, std::uint64_t offset) {
    Sink.TakeHit(hit, offset);
    ++Counters[hit.Counter];
  }

  tHitCounters Counters{};

  tCheckMode Mode() const {
    return {((ReportedCounters >> IncompatibleCalls) & 1u) != 0, ((ReportedCounters >> CompatibleCalls) & 1u) != 0};
  }

 private:
  tHitSink& Sink;
  unsigned ReportedCounters;  // bit per tCounter
};

}  // namespace checker
