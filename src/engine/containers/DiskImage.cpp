/*
 * Reads the files of a disk by following sector links, first through the directory and then
 * through each file that an entry names. Complete images and sector maps both end up as a tDisk,
 * which turns track and sector into a place in the image and reports sectors that could not be
 * read, so ReadDirectory and ReadFile serve both. Faults of the directory are returned as text,
 * while faults of a single file go into its program's Error and the other files are still read.
 * Each chain keeps its own record of visited sectors, so a loop in the links ends the reading.
 */
#include "engine/containers/DiskImage.h"

#include <array>
#include <vector>

#include "engine/containers/CbmFileType.h"
#include "engine/containers/Petscii.h"

namespace engine {

namespace {

constexpr std::size_t SectorSize = 256;

struct tImageSize {
  tKind Kind;
  std::uint8_t Tracks;
  bool ErrorBytes;  // one error-info byte per sector follows the sectors
};

// Adds up tracks 1 to tracks, so 0 tracks give 0. For a D64 of 35 tracks it is 17*21 + 7*19 + 6*18
// + 5*17 = 683 sectors.
std::uint64_t SectorCount(tKind kind, unsigned tracks) {
  std::uint64_t count = 0;
  for (unsigned track = 1; track <= tracks; ++track) count += SectorsOnTrack(kind, track);
  return count;
}

// No two rows come to the same size, which is what lets DiskKindFromSize tell the kind from the
// size alone. A new row has to keep that true.
constexpr tImageSize ImageLayouts[] = {
    {tKind::D64, 35, false}, {tKind::D64, 35, true}, {tKind::D64, 40, false}, {tKind::D64, 40, true},
    {tKind::D64, 42, false}, {tKind::D64, 42, true}, {tKind::D71, 70, false}, {tKind::D71, 70, true},
    {tKind::D81, 80, false}, {tKind::D81, 80, true},
};

// 683 sectors make 174848 bytes, or 175531 with the error bytes.
std::uint64_t ImageSize(const tImageSize& layout) {
  const std::uint64_t sectors = SectorCount(layout.Kind, layout.Tracks);
  return sectors * SectorSize + (layout.ErrorBytes ? sectors : 0);
}

std::string KnownSizes(tKind kind) {
  std::string sizes;
  for (const tImageSize& layout : ImageLayouts) {
    if (layout.Kind != kind) continue;
    if (!sizes.empty()) sizes += ", ";
    sizes += std::to_string(ImageSize(layout));
  }
  return sizes;
}

std::string Where(unsigned track, unsigned sector) { return std::to_string(track) + "/" + std::to_string(sector); }

// A view of a disk that owns neither the image nor the states: both must outlive it. The image
// must hold at least the sectors of the given tracks; bytes after them, such as error info, are
// not looked at.
class tDisk {
 public:
  // states: one per sector, for a disk whose sectors may not all be there.
  tDisk(tKind kind, unsigned tracks, std::span<const std::uint8_t> image,
        std::span<const tSectorState> states = {})
      : Kind(kind), Tracks(tracks), Image(image), States(states) {
    unsigned first = 0;
    for (unsigned track = 1; track <= tracks; ++track) {
      FirstSectorOf[track] = first;
      first += SectorsOnTrack(kind, track);
    }
    Sectors = first;
  }

  bool Exists(unsigned track, unsigned sector) const {
    return track >= 1 && track <= Tracks && sector < SectorsOnTrack(Kind, track);
  }
  // Numbers the sectors 0 .. Sectors - 1; the sector must exist.
  unsigned Index(unsigned track, unsigned sector) const { return FirstSectorOf[track] + sector; }
  std::span<const std::uint8_t> Sector(unsigned track, unsigned sector) const {
    return Image.subspan(std::size_t{Index(track, sector)} * SectorSize, SectorSize);
  }
  unsigned SectorTotal() const { return Sectors; }
  // What is wrong with a sector that exists, or "".
  std::string Problem(unsigned track, unsigned sector) const {
    // No states means that the image is complete, so no sector has a problem.
    if (States.empty()) return {};
    switch (States[Index(track, sector)]) {
      case tSectorState::Read: return {};
      case tSectorState::Missing: return "sector " + Where(track, sector) + " is missing";
      case tSectorState::BadChecksum: return "sector " + Where(track, sector) + " has a bad data checksum";
    }
    return {};
  }

 private:
  tKind Kind;
  unsigned Tracks;
  std::span<const std::uint8_t> Image;
  std::span<const tSectorState> States;
  // Indexed by track number from 1, with element 0 unused, so 80 tracks are the most it can hold.
  std::array<unsigned, 81> FirstSectorOf{};
  unsigned Sectors = 0;
};


// The bytes of one file, from its first sector along the links.
tFoundProgram ReadFile(const tDisk& disk, std::string name, std::uint8_t typeByte, unsigned track, unsigned sector) {
  tFoundProgram program{std::move(name), std::string(CbmFileTypeOf(typeByte & 0x0Fu)), {}, {}};
  if ((typeByte & 0x0F) == 5) {
    program.Error = "a 1581 partition, not a file: not checked";
    return program;
  }
  // Directory art: DEL entries that own no sector.
  if ((typeByte & 0x0F) == 0 && track == 0) return program;
  // One flag per sector bounds the chain: it ends after at most as many steps as the disk has
  // sectors, whatever the links say.
  std::vector<bool> visited(disk.SectorTotal());
  for (;;) {
    // This check has to come first, because Index, Problem and Sector all rely on the sector being
    // there. On this and the later errors the program keeps the bytes gathered so far.
    if (!disk.Exists(track, sector)) {
      program.Error = "sector link " + Where(track, sector) + " lies outside the disk";
      return program;
    }
    if (visited[disk.Index(track, sector)]) {
      program.Error = "sector chain loops at " + Where(track, sector);
      return program;
    }
    visited[disk.Index(track, sector)] = true;
    if (std::string problem = disk.Problem(track, sector); !problem.empty()) {
      program.Error = std::move(problem);
      return program;
    }
    const auto data = disk.Sector(track, sector);
    // A link to track 0 ends the file. With a second byte of 5, bytes 2 to 5 are taken, four in
    // all; with 0 or 1 the sector adds nothing.
    if (data[0] == 0) {
      // The last sector: its second byte is the index of its last used byte.
      if (data[1] >= 2) program.Bytes.insert(program.Bytes.end(), data.begin() + 2, data.begin() + data[1] + 1);
      return program;
    }
    program.Bytes.insert(program.Bytes.end(), data.begin() + 2, data.end());
    track = data[0];
    sector = data[1];
  }
}

std::string ReadDirectory(const tDisk& disk, tKind kind, const tEachProgram& each) {
  // The directory track is there in every layout and sector map, which have 35 tracks or more, and
  // 80 for a D81, so the header can be read without asking Exists.
  const unsigned directoryTrack = kind == tKind::D81 ? 40 : 18;
  if (std::string problem = disk.Problem(directoryTrack, 0); !problem.empty()) return "the header's " + problem;
  const auto header = disk.Sector(directoryTrack, 0);
  unsigned track = header[0], sector = header[1];
  // A formatted disk links its header to the directory even when no file
  // is on it; an image of zeros was never formatted.
  if (track == 0) return "no directory (the header's link is 0/" + std::to_string(sector) + ")";
  std::vector<bool> visited(disk.SectorTotal());
  while (track != 0) {
    // The chain is held to the directory's own track, so a link to another track is an error even
    // where that sector exists.
    if (track != directoryTrack || !disk.Exists(track, sector)) {
      return "directory leaves track " + std::to_string(directoryTrack) + " (link to " + Where(track, sector) + ")";
    }
    if (visited[disk.Index(track, sector)]) return "directory chain loops at " + Where(track, sector);
    visited[disk.Index(track, sector)] = true;
    if (std::string problem = disk.Problem(track, sector); !problem.empty()) return "the directory's " + problem;
    const auto entries = disk.Sector(track, sector);
    // Eight entries of 32 bytes. The first two bytes of the sector are its link, which is why the
    // fields used here begin at byte 2 of an entry: type, then track and sector of the file, then
    // 16 bytes of name.
    for (std::size_t offset = 0; offset < SectorSize; offset += 32) {
      const auto entry = entries.subspan(offset, 32);
      const std::uint8_t typeByte = entry[2];
      if (typeByte == 0) continue;  // scratched or never used
      each(ReadFile(disk, PetsciiName(entry.subspan(5, 16)), typeByte, entry[3], entry[4]));
    }
    track = entries[0];
    sector = entries[1];
  }
  return {};
}

}  // namespace

// Tracks are not checked against the disk's end: a D64 track above 30 gives 17 however high it is,
// so callers such as Exists test the range themselves. Track 36 of a D71 counts as track 1 and has
// 21 sectors.
unsigned SectorsOnTrack(tKind kind, unsigned track) {
  if (kind == tKind::D81) return 40;
  if (kind == tKind::D71 && track > 35) track -= 35;  // the second side repeats the first
  if (track <= 17) return 21;
  if (track <= 24) return 19;
  if (track <= 30) return 18;
  return 17;
}

std::optional<tKind> DiskKindFromSize(std::uint64_t size) {
  // Asked of every program file, so the sizes are summed up once.
  static const auto sizes = [] {
    std::array<std::uint64_t, std::size(ImageLayouts)> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = ImageSize(ImageLayouts[i]);
    return all;
  }();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] == size) return ImageLayouts[i].Kind;
  }
  return std::nullopt;
}

std::string ReadDiskImage(tKind kind, std::span<const std::uint8_t> image, const tEachProgram& each) {
  const tImageSize* layout = nullptr;
  for (const tImageSize& candidate : ImageLayouts) {
    if (candidate.Kind == kind && ImageSize(candidate) == image.size()) layout = &candidate;
  }
  if (layout == nullptr) {
    return "size " + std::to_string(image.size()) + " is not a " + std::string(KindName(kind)) + " image size (" +
           KnownSizes(kind) + ")";
  }
  return ReadDirectory(tDisk(kind, layout->Tracks, image), kind, each);
}

// The bytes start as zeros and each state as Missing, so a sector that nobody fills is reported
// instead of being read as zeros.
tSectorMap::tSectorMap(unsigned tracks)
    : TrackCount(tracks),
      Bytes(static_cast<std::size_t>(SectorCount(tKind::D64, tracks)) * SectorSize),
      SectorStates(static_cast<std::size_t>(SectorCount(tKind::D64, tracks)), tSectorState::Missing) {}

bool tSectorMap::Exists(unsigned track, unsigned sector) const {
  return track >= 1 && track <= TrackCount && sector < SectorsOnTrack(tKind::D64, track);
}

// Must number sectors as tDisk does, since ReadSectorMap has tDisk read this image. Sector 18/1 is
// 17*21 + 1 = 358. Track 0 would wrap the subtraction, hence the rule that the sector exists.
unsigned tSectorMap::Index(unsigned track, unsigned sector) const {
  return static_cast<unsigned>(SectorCount(tKind::D64, track - 1)) + sector;
}

// Writing through the span leaves the sector's state as it was: the caller must also set State to
// Read, or files that use the sector end in an error.
std::span<std::uint8_t> tSectorMap::Sector(unsigned track, unsigned sector) {
  return std::span(Bytes).subspan(std::size_t{Index(track, sector)} * SectorSize, SectorSize);
}

tSectorState& tSectorMap::State(unsigned track, unsigned sector) { return SectorStates[Index(track, sector)]; }

std::string ReadSectorMap(const tSectorMap& map, const tEachProgram& each) {
  return ReadDirectory(tDisk(tKind::D64, map.Tracks(), map.Image(), map.States()), tKind::D64, each);
}

}  // namespace engine
