#include "checker/Scanner.h"

namespace kavroscan {

void ScanPositions(const std::uint8_t* p, std::size_t count, std::uint64_t offset, tHitReporter& reporter) {
  for (std::size_t i = 0; i < count; ++i) {
    const int hit = FindHit(p + i);
    if (hit >= 0) reporter.Report(hit, offset + i);
  }
}

void ScanFile(tInputSource& input, tHitReporter& reporter) {
  for (;;) {
    const auto block = input.ReadBlock();
    if (input.AtEnd) return;
    // The last two bytes wait for the next block, which brings their operand.
    if (block.size() > 2) ScanPositions(block.data(), block.size() - 2, input.OffsetOfBlock(), reporter);
  }
}

}  // namespace kavroscan
