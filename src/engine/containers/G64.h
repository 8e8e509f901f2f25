// G64 disk images: the GCR bit stream of each track (and half-track) of a
// 1541 disk, 35 to 42 tracks. Each full track is decoded as the drive
// reads it: syncs, header blocks, data blocks, in any order and across the
// track's end; the sectors found make a D64 whose files are read as a
// D64's are. A track kept only in the half-track slot after it stands for
// it. Copy-protection tricks can make sectors unreadable, never more.
#pragma once

#include <span>
#include <string>

#include "engine/containers/Program.h"

namespace engine {

std::string ReadG64(std::span<const std::uint8_t> image, const tEachProgram& each);

}  // namespace engine
