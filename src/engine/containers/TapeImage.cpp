#include "engine/containers/TapeImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/containers/Bytes.h"
#include "engine/containers/CbmFileType.h"
#include "engine/containers/Petscii.h"

namespace engine {

namespace {

constexpr std::size_t HeaderSize = 64;
constexpr std::size_t EntrySize = 32;

using bytes::Long;
using bytes::Word;

struct tEntry {
  std::string Name;
  std::string Type;
  unsigned Start, End;
  std::uint64_t Offset;
};

std::string_view TypeOf(std::uint8_t fileType) {
  switch (fileType & 0x0F) {
    case 1: return (fileType & 0x80) != 0 ? "SEQ" : "PRG";  // many writers put 1 for a program
    case 3:
    case 4: return CbmFileTypeOf(fileType & 0x0F);
    default: return "PRG";
  }
}

}  // namespace

std::string ReadTapeImage(std::span<const std::uint8_t> image, const tEachProgram& each) {
  if (image.size() < HeaderSize) return "T64 header cut short (" + std::to_string(image.size()) + " bytes)";
  if (!std::equal(image.begin(), image.begin() + 3, "C64")) return "no T64 signature";
  const std::size_t slots = std::max(Word(image, 0x22), Word(image, 0x24));
  std::vector<tEntry> entries;
  std::string problem;
  for (std::size_t i = 0; i < slots; ++i) {
    const std::size_t at = HeaderSize + i * EntrySize;
    if (at + EntrySize > image.size()) {
      problem = "directory cut short after " + std::to_string(i) + " of " + std::to_string(slots) + " entries";
      break;
    }
    const auto entry = image.subspan(at, EntrySize);
    if (entry[0] == 0) continue;  // a free slot
    // Names are padded with blanks, some with shifted blanks.
    std::span<const std::uint8_t> name = entry.subspan(16, 16);
    entries.push_back({PetsciiName(name, "\x20\xA0"), std::string(TypeOf(entry[1])), Word(entry, 2), Word(entry, 4), Long(entry, 8)});
  }
  // Every entry's data offset, in order, to find the next one after each
  // at once: a crafted image may have 65,535 entries.
  std::vector<std::uint64_t> offsets;
  offsets.reserve(entries.size());
  for (const tEntry& entry : entries) offsets.push_back(entry.Offset);
  std::sort(offsets.begin(), offsets.end());
  for (const tEntry& entry : entries) {
    tFoundProgram program{entry.Name, entry.Type, {}, {}};
    program.Bytes = {static_cast<std::uint8_t>(entry.Start & 0xFF), static_cast<std::uint8_t>(entry.Start >> 8)};
    if (entry.Offset > image.size()) {
      program.Error = "data offset " + std::to_string(entry.Offset) + " lies past the end of the image (" +
                      std::to_string(image.size()) + " bytes)";
      each(std::move(program));
      continue;
    }
    // The end address is often wrong: the data ends at the next entry's
    // data or at the end of the file, whichever comes first.
    std::uint64_t length = entry.End > entry.Start ? entry.End - entry.Start : 0x10000 + entry.End - entry.Start;
    std::uint64_t limit = image.size();
    if (const auto next = std::upper_bound(offsets.begin(), offsets.end(), entry.Offset); next != offsets.end()) {
      limit = std::min<std::uint64_t>(limit, *next);
    }
    length = std::min(length, limit - entry.Offset);
    const auto data = image.subspan(static_cast<std::size_t>(entry.Offset), static_cast<std::size_t>(length));
    program.Bytes.insert(program.Bytes.end(), data.begin(), data.end());
    each(std::move(program));
  }
  return problem;
}

}  // namespace engine
