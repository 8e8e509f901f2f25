// The opcode scanner: one pass over the input through a three-byte window,
// every byte offset taken as a possible opcode (operand and data bytes
// included), each checked opcode's operand looked up in its own table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/HitReporter.h"
#include "driver/InputSource.h"

namespace kavroscan {

// Scans the whole input, from its first byte until AtEnd. An opcode in the
// last two bytes of the file is never looked up: its operand is incomplete,
// and a zero-page instruction there is passed over too.
void ScanFile(tInputSource& input, tHitReporter& reporter);

// Examines the positions p[0] to p[count - 1] (p[count + 1] must be
// readable), reporting hits in position order; p[0] is at file offset
// offset.
void ScanPositions(const std::uint8_t* p, std::size_t count, std::uint64_t offset, tHitReporter& reporter);

}  // namespace kavroscan
