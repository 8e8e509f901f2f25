// The opcode scanner: one pass over the input through a three-byte window,
// every byte offset taken as a possible opcode (operand and data bytes
// included), each checked opcode's operand looked up in its own table.
#pragma once

#include "checker/HitReporter.h"
#include "driver/InputSource.h"

namespace kavroscan {

// Scans the whole input, from its first byte until AtEnd, on the active
// scan path. An opcode in the last two bytes of the file is never looked
// up: its operand is incomplete, and a zero-page instruction there is
// passed over too.
void ScanFile(tInputSource& input, tHitReporter& reporter);

}  // namespace kavroscan
