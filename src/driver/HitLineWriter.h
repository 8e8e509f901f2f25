// kavroscan's hit sink: each hit becomes its line on the output at once.
#pragma once

#include <cstdint>

#include "checker/HitReporter.h"
#include "driver/OutputBuffer.h"

namespace kavroscan {

using scan::tHit;
using scan::tHitSink;

// Writes one hit line in the four pieces a line is made of.
void WriteHitLine(tOutputBuffer& output, std::uint64_t offset, const tHit& hit);

class tHitLineWriter final : public tHitSink {
 public:
  explicit tHitLineWriter(tOutputBuffer& output) : Output(output) {}
  void TakeHit(const tHit& hit, std::uint64_t offset) override { WriteHitLine(Output, offset, hit); }

 private:
  tOutputBuffer& Output;
};

}  // namespace kavroscan
