// Keeps the hits of a scan in a report, or only counts them.
#pragma once

#include <cstdint>
#include <vector>

#include "checker/HitReporter.h"
#include "engine/check/ProgramReport.h"

namespace kavrocheck {

class tKeepingSink final : public scan::tHitSink {
 public:
  explicit tKeepingSink(std::vector<tFoundHit>* hits) : Hits(hits) {}
  void TakeHit(const scan::tHit& hit, std::uint64_t offset) override {
    if (Hits != nullptr) Hits->emplace_back(offset, hit);
  }

 private:
  std::vector<tFoundHit>* Hits;
};

}  // namespace kavrocheck
