// Lynx archives: a BASIC stub, then a directory of carriage-return-ended
// text lines (the directory's block count and a signature with "LYNX", the
// number of entries, and per entry its name, block count, type letter and
// last-block byte count), then the files, each starting on a 254-byte
// block boundary.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

bool LooksLikeLynx(std::span<const std::uint8_t> bytes);

std::string ReadLynx(std::span<const std::uint8_t> archive, const tEachProgram& each);

}  // namespace engine
