// Keeps the hits of a scan in a report, or only counts them.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "checker/HitReporter.h"
#include "engine/check/CheckFile.h"
#include "engine/model/ProgramReport.h"
#include "engine/check/Unpacking.h"

namespace engine {

// A traced program this long or shorter has its hits counted by place from
// those its scan kept; a longer one (a container's file) is scanned again.
inline constexpr std::uint64_t PlacedFromKeptHits = LargestRunnable;

class tKeepingSink final : public checker::tHitSink {
 public:
  // Hits are kept when the report shows them, and, while a traced program
  // is short enough to run, for counting them by place afterwards.
  // Past most hits, no more are kept.
  tKeepingSink(std::vector<tFoundHit>& hits, const tCheckOptions& options,
               std::size_t most = std::numeric_limits<std::size_t>::max())
      : Hits(options.KeepHits || options.Trace ? &hits : nullptr),
        KeptBelow(options.KeepHits ? std::numeric_limits<std::uint64_t>::max() : PlacedFromKeptHits),
        Most(most) {}
  void TakeHit(const checker::tHit& hit, std::uint64_t offset) override {
    if (Hits != nullptr && offset < KeptBelow && Hits->size() < Most) Hits->emplace_back(offset, hit);
  }

 private:
  std::vector<tFoundHit>* Hits;
  std::uint64_t KeptBelow;
  std::size_t Most;
};

}  // namespace engine
