#include "checker/Scanner.h"

#include "checker/ScanPaths.h"

namespace kavroscan {

void ScanFile(tInputSource& input, tHitReporter& reporter) {
  const tScanPositions scan = ScanPositionsFor(ActiveScanPath());
  for (;;) {
    const auto block = input.ReadBlock();
    if (input.AtEnd) return;
    // The last two bytes wait for the next block, which brings their operand.
    if (block.size() > 2) scan(block.data(), block.size() - 2, input.OffsetOfBlock(), reporter);
  }
}

}  // namespace kavroscan
