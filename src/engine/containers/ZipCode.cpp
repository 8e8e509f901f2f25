/*
 * Joins the files of a split disk into one byte string, and later takes that string apart and
 * rebuilds the disk's sectors from it. ZipCodePart and ZipCodeSibling work on file names alone;
 * ZipCodeSet frames the files with their lengths, and ReadZipCode undoes exactly that framing.
 * ReadPart then unpacks the records of one part after another into a single shared sector map,
 * which goes to ReadSectorMap once all parts have had their turn. Damage is gathered as text and
 * does not stop the other parts.
 */
#include "engine/containers/ZipCode.h"

#include <array>

#include "engine/containers/Bytes.h"
#include "engine/containers/DiskImage.h"

namespace engine {

namespace {

// Stands where a length would, so it must be tested before the length is used as a size.
constexpr std::uint32_t Absent = 0xFFFFFFFF;

// The tracks each part holds, and where its records start: after the load
// address, and in the first part after the disk ID too.
struct tPart {
  unsigned FirstTrack, LastTrack;
  std::size_t RecordsAt;
};
// Indexed by part number less one. The track ranges do not overlap, so no part can overwrite
// another's sectors.
constexpr std::array<tPart, ZipCodeParts> Parts = {{{1, 8, 4}, {9, 16, 2}, {17, 25, 2}, {26, 35, 2}, {36, 40, 2}}};

// A record's first byte: the packing in bits 6-7, the track in bits 0-5.
enum tPacking : std::uint8_t { Stored = 0, Filled = 1, RunLength = 2 };

std::string Where(unsigned track, unsigned sector) { return std::to_string(track) + "/" + std::to_string(sector); }

// Takes both kinds of slash on any host: "dir/1!GAME" gives 4, a bare name 0.
std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Reads one part's records into the map; what is wrong with it, or "".
std::string ReadPart(std::span<const std::uint8_t> file, const tPart& part, unsigned number, tSectorMap& map) {
  const std::string which = "part " + std::to_string(number);
  // A file of just its header passes: it has no records and leaves the map as it was.
  if (file.size() < part.RecordsAt) return which + " is too short for its header";
  std::size_t at = part.RecordsAt;
  while (at < file.size()) {
    // Three bytes are the shortest record, a filled one, so the reads up to at + 2 below stay
    // inside the file.
    if (file.size() - at < 3) return which + " is cut short in a record at byte " + std::to_string(at);
    // A first byte of 0x52 is packing 1 (filled) on track 18.
    const unsigned track = file[at] & 0x3Fu;
    const unsigned packing = file[at] >> 6;
    const unsigned sector = file[at + 1];
    if (track < part.FirstTrack || track > part.LastTrack) {
      return which + " has a record for track " + std::to_string(track) + ", outside its tracks " +
             std::to_string(part.FirstTrack) + "-" + std::to_string(part.LastTrack);
    }
    // The sector byte can be anything up to 255, so this must come before map.Sector is asked for
    // it.
    if (!map.Exists(track, sector)) {
      return which + " has a record for track " + std::to_string(track) + " sector " + std::to_string(sector) +
             ", which is not on the disk";
    }
    // Unpacked here first, so that a damaged record never reaches the map.
    std::array<std::uint8_t, 256> data{};
    std::size_t length = 0;
    switch (packing) {
      case Stored:
        if (file.size() - at < 2 + 256) return which + " is cut short in the record of " + Where(track, sector);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at + 2), 256, data.begin());
        length = 256;
        at += 2 + 256;
        break;
      case Filled:
        data.fill(file[at + 2]);
        length = 256;
        at += 3;
        break;
      case RunLength: {
        // The packed length, the byte that marks a run, then the bytes:
        // the marker is followed by a count and the byte repeated.
        if (file.size() - at < 4) return which + " is cut short in a record at byte " + std::to_string(at);
        const std::size_t packed = file[at + 2];
        const std::uint8_t marker = file[at + 3];
        if (file.size() - at - 4 < packed) return which + " is cut short in the record of " + Where(track, sector);
        const std::span<const std::uint8_t> source = file.subspan(at + 4, packed);
        for (std::size_t i = 0; i < source.size();) {
          // The marker always starts a run, so a data byte equal to it can only be packed as a run
          // of itself.
          if (source[i] == marker) {
            if (source.size() - i < 3) {
              length = 0;  // a marker without its count and byte: damaged
              break;
            }
            // Writing stops at 256 but counting goes on: runs of 200 and 100 store 256 bytes and
            // are reported as 300. A count of 0 adds nothing.
            for (unsigned n = 0; n < source[i + 1]; ++n, ++length) {
              if (length < 256) data[length] = source[i + 2];
            }
            i += 3;
          } else {
            if (length < 256) data[length] = source[i];
            ++length;
            ++i;
          }
        }
        at += 4 + packed;
        break;
      }
      default: return which + " has a record of an unknown packing at byte " + std::to_string(at);
    }
    // Only a run-length record can fail this; the other two packings set 256 themselves.
    if (length != 256) {
      return which + ": the record of " + Where(track, sector) + " unpacks to " +
             std::to_string(length) + " bytes, not 256";
    }
    // A second record for the same sector replaces the first. Sectors stored before a later record
    // fails stay in the map.
    std::copy(data.begin(), data.end(), map.Sector(track, sector).begin());
    map.State(track, sector) = tSectorState::Read;
  }
  return {};
}

}  // namespace

std::optional<unsigned> ZipCodePart(std::string_view name) {
  name.remove_prefix(NameStart(name));
  // The length is tested first, so the three indexed characters exist; "1!" with no name after it
  // is no part.
  if (name.size() < 3 || name[1] != '!' || name[2] == '!' || name[0] < '1' || name[0] > '5') return std::nullopt;
  return static_cast<unsigned>(name[0] - '0');
}

// The path needs a character after its last slash, as any that ZipCodePart accepts has, and part
// must be a single digit.
std::string ZipCodeSibling(std::string_view path, unsigned part) {
  std::string sibling(path);
  sibling[NameStart(path)] = static_cast<char>('0' + part);
  return sibling;
}

std::vector<std::uint8_t> ZipCodeSet(std::span<const std::optional<std::vector<std::uint8_t>>> parts) {
  std::vector<std::uint8_t> set;
  std::size_t size = std::size_t{4} * ZipCodeParts;  // no more than that: the parts may be large
  for (unsigned i = 0; i < ZipCodeParts && i < parts.size(); ++i) size += parts[i] ? parts[i]->size() : 0;
  set.reserve(size);
  // Always writes five entries, as ReadZipCode expects: a shorter span counts as absent parts, and
  // anything past the fifth is ignored.
  for (unsigned i = 0; i < ZipCodeParts; ++i) {
    const bool there = i < parts.size() && parts[i].has_value();
    const std::uint32_t length = there ? static_cast<std::uint32_t>(parts[i]->size()) : Absent;
    // Lowest byte first: a length of 300 (0x012C) becomes 2C 01 00 00.
    for (unsigned b = 0; b < 4; ++b) set.push_back(static_cast<std::uint8_t>(length >> (8 * b)));
    if (there) set.insert(set.end(), parts[i]->begin(), parts[i]->end());
  }
  return set;
}

std::string ReadZipCode(std::span<const std::uint8_t> set, const tEachProgram& each) {
  std::array<std::optional<std::span<const std::uint8_t>>, ZipCodeParts> files;
  std::size_t at = 0;
  for (unsigned i = 0; i < ZipCodeParts; ++i) {
    if (set.size() - at < 4) return "not a Zip-Code set";
    const std::uint64_t length = bytes::Long(set, at);
    at += 4;
    if (length == Absent) continue;
    // Comparing with what remains, not adding to at, cannot overflow; at never passes the size.
    if (set.size() - at < length) return "not a Zip-Code set";
    files[i] = set.subspan(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  // A fifth part makes a 40-track disk.
  tSectorMap map(files[4] ? 40 : 35);
  std::string problems;
  for (unsigned i = 0; i < ZipCodeParts; ++i) {
    std::string problem;
    if (!files[i]) {
      // Only parts 1 to 4 are missed; without a fifth the disk simply has 35 tracks.
      if (i < 4) problem = "part " + std::to_string(i + 1) + " (tracks " + std::to_string(Parts[i].FirstTrack) + "-" +
                           std::to_string(Parts[i].LastTrack) + ") is missing";
    } else {
      problem = ReadPart(*files[i], Parts[i], i + 1, map);
    }
    if (problem.empty()) continue;
    if (!problems.empty()) problems += "; ";
    problems += problem;
  }
  // What could be read is checked; a file that needs what could not is an
  // error of its own.
  std::string directory = ReadSectorMap(map, each);
  // Part problems come first, as they may explain those of the directory.
  if (!directory.empty()) problems = problems.empty() ? directory : problems + "; " + directory;
  return problems;
}

}  // namespace engine
