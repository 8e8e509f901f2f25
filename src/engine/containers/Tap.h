// TAP files (versions 0 and 1): the pulses a datasette read, as cycles.
// The programs saved by the KERNAL's own tape routines are decoded from
// them: leaders, the three pulse lengths (measured on each leader, as tapes
// drift), bytes with their parity, headers and their data, each block's
// two copies (the second used when the first is damaged). Stretches in any
// other format (turbo loaders) are skipped, and the last program's note
// says how much of the tape that was.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadTap(std::span<const std::uint8_t> tape, const tEachProgram& each);

}  // namespace engine
