// CRT cartridge files: a header, then CHIP packets. Every packet that
// carries ROM data is a program: its two-byte load address followed by the
// ROM bytes, as if saved as a program file. RAM packets carry no data.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadCartridge(std::span<const std::uint8_t> file, const tEachProgram& each);

}  // namespace engine
