// X64 disk images: a 64-byte header (signature, version, device type,
// track count) before the bytes of a D64, read as that D64.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadX64(std::span<const std::uint8_t> image, const tEachProgram& each);

}  // namespace engine
