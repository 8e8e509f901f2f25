// C2N files: tape blocks as the KERNAL keeps them, without leaders,
// countdowns or checksums: 192-byte headers (1 or 3 a program, 4 a data
// file whose 192-byte data blocks follow, 5 the end of the tape), each
// program's bytes after its header.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadC2n(std::span<const std::uint8_t> tape, const tEachProgram& each);

}  // namespace engine
