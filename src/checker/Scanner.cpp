#include "checker/Scanner.h"

#include <algorithm>

namespace kavroscan {

tStreamScanner::tStreamScanner(tHitReporter& reporter)
    : Reporter(reporter), Scan(ScanPositionsFor(ActiveScanPath())) {}

void tStreamScanner::Feed(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return;
  // The kept bytes and the first bytes of the piece: the kept positions are
  // examined once their two operand bytes are there.
  std::uint8_t joint[4];
  std::copy_n(Kept, KeptCount, joint);
  const std::size_t borrowed = std::min<std::size_t>(2, piece.size());
  std::copy_n(piece.data(), borrowed, joint + KeptCount);
  const std::size_t jointSize = KeptCount + borrowed;
  const std::size_t examined = std::min(KeptCount, jointSize >= 2 ? jointSize - 2 : 0);
  if (examined > 0) Scan(joint, examined, Fed - KeptCount, Reporter);

  if (piece.size() > 2) Scan(piece.data(), piece.size() - 2, Fed, Reporter);

  // Whatever is not examined yet: the last two bytes of all fed so far.
  const std::uint64_t total = Fed + piece.size();
  const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(2, total));
  std::uint8_t last[2];
  for (std::size_t i = 0; i < keep; ++i) {
    // Position (total - keep + i): in the piece, or among the joint bytes.
    const std::size_t fromEnd = keep - i;
    last[i] = fromEnd <= piece.size() ? piece[piece.size() - fromEnd] : joint[jointSize - fromEnd];
  }
  std::copy_n(last, keep, Kept);
  KeptCount = keep;
  Fed = total;
}

void ScanBytes(std::span<const std::uint8_t> bytes, tHitReporter& reporter) {
  if (bytes.size() > 2) ScanPositionsFor(ActiveScanPath())(bytes.data(), bytes.size() - 2, 0, reporter);
}

}  // namespace kavroscan
