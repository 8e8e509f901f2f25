// kavroscan's hit sink: each hit becomes its line on the output at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "checker/HitReporter.h"
#include "checker/NumToStr.h"
#include "driver/HitLines.h"
#include "driver/OutputBuffer.h"

namespace kavroscan {

using checker::tHit;
using checker::tHitSink;

// Room that FormatHitLine needs: the longest line and the fixed-size copy's tail.
inline constexpr std::size_t HitLineRoom = 1 + checker::MaxOffsetDigits + HitTextCopy;

// Writes the hit's whole line at out, which has HitLineRoom bytes; gives its end.
inline char* FormatHitLine(char* out, std::uint64_t offset, const tHit& hit) {
  const std::string_view text = HitLines.TextOf(hit);
  *out++ = '$';
  out += checker::OffsetToHex(offset, out);
  std::memcpy(out, text.data(), HitTextCopy);
  return out + text.size();
}

// Writes one hit line in the four pieces a line is made of.
void WriteHitLine(tOutputBuffer& output, std::uint64_t offset, const tHit& hit);

// Writes whole hit lines formatted elsewhere, handed over exactly where and
// with the piece's place as WriteHitLine would have handed them over.
void WriteHitLines(tOutputBuffer& output, std::string_view lines);

class tHitLineWriter final : public tHitSink {
 public:
  explicit tHitLineWriter(tOutputBuffer& output) : Output(output) {}
  void TakeHit(const tHit& hit, std::uint64_t offset) override { WriteHitLine(Output, offset, hit); }

 private:
  tOutputBuffer& Output;
};

}  // namespace kavroscan
