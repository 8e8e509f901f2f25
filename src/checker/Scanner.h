// The opcode scanner: one pass over the input through a three-byte window,
// every byte offset taken as a possible opcode (operand and data bytes
// included), each checked opcode's operand looked up in its own table.
//
// An opcode in the last two bytes of the input is never looked up: its
// operand is incomplete, and a zero-page instruction there is passed over
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "checker/HitReporter.h"
#include "checker/ScanPaths.h"

namespace checker {

// Scans a whole input that a block source delivers, from its first byte
// until AtEnd, on the active scan path. The source's ReadBlock gives the
// two bytes before each new block again, followed by the block, and
// OffsetOfBlock the offset of the first byte it gave.
template <class tBlockSource>
void ScanFile(tBlockSource& input, tHitReporter& reporter) {
  const tScanPositions scan = ScanPositionsFor(ActiveScanPath());
  for (;;) {
    const auto block = input.ReadBlock();
    if (input.AtEnd) return;
    // The last two bytes wait for the next block, which brings their operand.
    if (block.size() > 2) scan(block.data(), block.size() - 2, input.OffsetOfBlock(), reporter);
  }
}

// Scans bytes that arrive in pieces of any size, as one input: the same
// hits, at the same offsets, as for all the pieces joined in one file.
class tStreamScanner {
 public:
  explicit tStreamScanner(tHitReporter& reporter);

  void Feed(std::span<const std::uint8_t> piece);

  // The same, but leaves the piece's inner positions (those whose operand
  // bytes the piece holds itself) to the caller, who examines them after
  // this returns: the positions before the piece are examined here.
  void FeedAroundInner(std::span<const std::uint8_t> piece) { FeedEdgesAroundInner(piece, piece.size()); }

  // The same for a piece of size bytes that is no longer at hand: edges
  // holds its first two and last two bytes (the whole piece when it is
  // shorter than four), all this needs of it.
  void FeedEdgesAroundInner(std::span<const std::uint8_t> edges, std::uint64_t size);

  std::uint64_t BytesFed() const { return Fed; }

 private:
  // Examines the kept positions whose operand bytes the piece brings.
  void ScanJoint(std::span<const std::uint8_t> piece);
  // Keeps the last two bytes of all fed so far, the piece of size bytes
  // that ends with tail included.
  void Keep(std::span<const std::uint8_t> tail, std::uint64_t size);

  tHitReporter& Reporter;
  tScanPositions Scan;
  std::uint8_t Kept[2] = {0, 0};  // the last bytes fed, not yet examined
  std::size_t KeptCount = 0;
  std::uint64_t Fed = 0;
};

// Scans bytes held whole in memory.
void ScanBytes(std::span<const std::uint8_t> bytes, tHitReporter& reporter);

}  // namespace checker
