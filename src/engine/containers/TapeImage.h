// T64 tape images: every used directory entry is a program, its two-byte
// start address followed by its data.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadTapeImage(std::span<const std::uint8_t> image, const tEachProgram& each);

}  // namespace engine
