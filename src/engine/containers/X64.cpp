#include "engine/containers/X64.h"

#include "engine/containers/Bytes.h"
#include "engine/containers/DiskImage.h"

namespace engine {

namespace {

// The header, as the X64 format lays it out.
constexpr std::size_t HeaderSize = 64;
constexpr std::string_view Signature("C\x15" "A\x64", 4);
constexpr std::size_t DeviceTypeAt = 6;
constexpr std::size_t TracksAt = 7;

// Device types of drives whose disks are 1541 disks: 1541, 1542, 2031
// (and 0 from writers that leave it unset).
bool Is1541Like(std::uint8_t device) { return device <= 2 || device == 4; }

}  // namespace

std::string ReadX64(std::span<const std::uint8_t> image, const tEachProgram& each) {
  if (!bytes::StartsWith(image, Signature) || image.size() < HeaderSize) return "no X64 signature";
  if (!Is1541Like(image[DeviceTypeAt])) {
    return "an X64 of device type " + std::to_string(image[DeviceTypeAt]) + ", not a 1541 disk: not read";
  }
  const std::span<const std::uint8_t> disk = image.subspan(HeaderSize);
  if (DiskKindFromSize(disk.size()) != tKind::D64) {
    return "X64 data of " + std::to_string(disk.size()) + " bytes is no 1541 disk";
  }
  // Version 1.1 files leave the track count 0; others give it, and it must
  // agree with the data.
  const unsigned tracks = image[TracksAt];
  const std::size_t sectors = tracks == 35 ? 683 : tracks == 40 ? 768 : tracks == 42 ? 802 : 0;
  if (tracks != 0 && disk.size() != sectors * 256 && disk.size() != sectors * 257) {
    return "the X64 header says " + std::to_string(tracks) + " tracks, its data holds " +
           std::to_string(disk.size()) + " bytes";
  }
  return ReadDiskImage(tKind::D64, disk, each);
}

}  // namespace engine
