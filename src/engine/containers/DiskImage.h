// 1541, 1571 and 1581 disk images (D64, D71, D81): every directory entry
// that is not scratched is a program, its bytes followed along the chain
// of sector links.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/containers/Kind.h"
#include "engine/containers/Program.h"

namespace kavrocheck {

// Sectors on a track of a disk of that kind (D64, D71 or D81).
unsigned SectorsOnTrack(tKind kind, unsigned track);

// D64, D71 or D81 when size is one of that kind's image sizes.
std::optional<tKind> DiskKindFromSize(std::uint64_t size);

// Gives each program to each; returns what is wrong with the image itself
// (its size, its directory), or "" when nothing is. kind: D64, D71 or D81.
std::string ReadDiskImage(tKind kind, std::span<const std::uint8_t> image, const tEachProgram& each);

}  // namespace kavrocheck
