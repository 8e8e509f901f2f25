/*
 * Scans a stream piece by piece, examining a position once its two operand bytes have arrived.
 * Positions that straddle pieces go through a small joint buffer, the others are scanned in the
 * piece itself. The joint scan reads the kept bytes and the count fed as the earlier pieces left
 * them, so Keep must come last.
 */
#include "checker/Scanner.h"

#include <algorithm>

namespace checker {

tStreamScanner::tStreamScanner(tHitReporter& reporter)
    : Reporter(reporter), Scan(ScanPositionsFor(ActiveScanPath())) {}

void tStreamScanner::Feed(std::span<const std::uint8_t> piece) {
  ScanJoint(piece);
  if (piece.size() > 2) Scan(piece.data(), piece.size() - 2, Fed, Reporter);
  Keep(piece, piece.size());
}

void tStreamScanner::FeedEdgesAroundInner(std::span<const std::uint8_t> edges, std::uint64_t size) {
  ScanJoint(edges);
  Keep(edges, size);
}

void tStreamScanner::ScanJoint(std::span<const std::uint8_t> piece) {
  // The kept bytes and the first bytes of the piece: the kept positions are
  // examined once their two operand bytes are there.
  std::uint8_t joint[4];
  std::copy_n(Kept, KeptCount, joint);
  const std::size_t borrowed = std::min<std::size_t>(2, piece.size());
  std::copy_n(piece.data(), borrowed, joint + KeptCount);
  const std::size_t jointSize = KeptCount + borrowed;
  // With two bytes kept and a one-byte piece, jointSize is 3 and only Kept[0] is examined; Kept[1]
  // waits. Testing against 2 first stops the unsigned subtraction from wrapping.
  const std::size_t examined = std::min(KeptCount, jointSize >= 2 ? jointSize - 2 : 0);
  if (examined > 0) Scan(joint, examined, Fed - KeptCount, Reporter);
}

void tStreamScanner::Keep(std::span<const std::uint8_t> tail, std::uint64_t size) {
  if (tail.size() >= 2) {
    std::copy_n(tail.end() - 2, 2, Kept);
    KeptCount = 2;
  } else if (tail.size() == 1) {
    if (KeptCount == 2) Kept[0] = Kept[1];
    Kept[KeptCount == 2 ? 1 : KeptCount] = tail[0];
    KeptCount = std::min<std::size_t>(2, KeptCount + 1);
  }
  Fed += size;
}

void ScanBytes(std::span<const std::uint8_t> bytes, tHitReporter& reporter) {
  if (bytes.size() > 2) ScanPositionsFor(ActiveScanPath())(bytes.data(), bytes.size() - 2, 0, reporter);
}

}  // namespace checker
