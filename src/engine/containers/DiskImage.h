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

namespace engine {

// Sectors on a track of a disk of that kind (D64, D71 or D81).
unsigned SectorsOnTrack(tKind kind, unsigned track);

// D64, D71 or D81 when size is one of that kind's image sizes.
std::optional<tKind> DiskKindFromSize(std::uint64_t size);

// Gives each program to each; returns what is wrong with the image itself
// (its size, its directory), or "" when nothing is. kind: D64, D71 or D81.
std::string ReadDiskImage(tKind kind, std::span<const std::uint8_t> image, const tEachProgram& each);

// A 1541 disk put together from sectors found elsewhere (the GCR tracks of
// a G64, the records of a Zip-Code set): its sectors as a D64 holds them,
// and for each whether it was read.
enum class tSectorState : std::uint8_t { Read, Missing, BadChecksum };
class tSectorMap {
 public:
  explicit tSectorMap(unsigned tracks);  // 35 to 42; every sector missing
  unsigned Tracks() const { return TrackCount; }
  bool Exists(unsigned track, unsigned sector) const;
  // The sector must exist.
  std::span<std::uint8_t> Sector(unsigned track, unsigned sector);
  tSectorState& State(unsigned track, unsigned sector);
  std::span<const std::uint8_t> Image() const { return Bytes; }
  std::span<const tSectorState> States() const { return SectorStates; }

 private:
  unsigned Index(unsigned track, unsigned sector) const;
  unsigned TrackCount;
  std::vector<std::uint8_t> Bytes;
  std::vector<tSectorState> SectorStates;
};

// As ReadDiskImage, for a disk whose sectors may not all have been read: a
// file that needs one is an error naming its track and sector ("sector
// 17/3 is missing", "sector 17/3 has a bad data checksum"), and so is the
// disk when its directory does.
std::string ReadSectorMap(const tSectorMap& map, const tEachProgram& each);

}  // namespace engine
