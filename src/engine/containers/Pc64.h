// PC64 files (.p00, .s00, .u00, .r00): a 26-byte header, "C64File", a zero
// byte, the 16-byte PETSCII name, a zero byte and the REL record size, and
// the program after it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/containers/Program.h"

namespace engine {

// type: the CBM file type that the file's extension gives.
std::string ReadPc64(std::span<const std::uint8_t> file, std::string_view type, const tEachProgram& each);

}  // namespace engine
