/*
 * Turns a program file's first bytes and full size into one line of text. The container check
 * starts that line, falling back on the archive signatures when it names nothing; size and load
 * address are then judged on their own and appended through Add, which sees to the separators.
 */
#include "engine/check/ProgramNotes.h"

#include <algorithm>

#include "checker/HexText.h"
#include "engine/containers/Kind.h"

namespace engine {

namespace {

// The archives' magic numbers, as their formats define them, for a note
// only: whether such a file is read is libarchive's business.
struct tArchiveMagic {
  std::string_view Name;  // with its article, as the note says it
  std::size_t At;
  std::string_view Bytes;
};
// The xz entry needs its explicit length: built from the bare literal, the view would end before
// the closing zero byte and match on five bytes, not six.
constexpr tArchiveMagic ArchiveMagics[] = {
    {"a zip archive", 0, std::string_view("PK\x03\x04", 4)},
    {"a gzip file", 0, "\x1F\x8B"},
    {"a bzip2 file", 0, "BZh"},
    {"an xz file", 0, std::string_view("\xFD" "7zXZ\x00", 6)},
    {"a 7z archive", 0, "7z\xBC\xAF\x27\x1C"},
    {"an LHA archive", 2, "-lh"},
    {"a tar archive", 257, "ustar"},
};

std::string_view ArchiveOf(std::span<const std::uint8_t> start) {
  for (const tArchiveMagic& magic : ArchiveMagics) {
    // Keeps the comparison inside start: the tar entry needs 257 + 5 = 262 bytes, so a shorter
    // start passes it over.
    if (start.size() < magic.At + magic.Bytes.size()) continue;
    // Without the cast a signed char 0x8B would compare as -117 and never equal the byte 139.
    if (std::equal(magic.Bytes.begin(), magic.Bytes.end(), start.begin() + static_cast<std::ptrdiff_t>(magic.At),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      return magic.Name;
    }
  }
  return {};
}

std::string_view ContainerName(tKind kind) {
  switch (kind) {
    case tKind::D64: return "a D64 image";
    case tKind::D71: return "a D71 image";
    case tKind::D81: return "a D81 image";
    case tKind::T64: return "a T64 image";
    case tKind::P00: return "a PC64 file";
    case tKind::Lnx: return "a Lynx archive";
    case tKind::Crt: return "a CRT cartridge";
    case tKind::G64: return "a G64 image";
    case tKind::X64: return "an X64 image";
    case tKind::Tap: return "a TAP file";
    default: return {};
  }
}

std::string ContainerNote(std::span<const std::uint8_t> start, std::uint64_t size) {
  std::string_view name = ContainerName(KindFromStart(start, size));
  if (name.empty()) name = ArchiveOf(start);
  return name.empty() ? std::string() : "looks like " + std::string(name) + ": renamed?";
}

void Add(std::string& notes, const std::string& note) {
  if (note.empty()) return;
  if (!notes.empty()) notes += "; ";
  notes += note;
}

}  // namespace

std::string ProgramNotes(std::span<const std::uint8_t> start, std::uint64_t size) {
  std::string notes = ContainerNote(start, size);
  if (size > LargestLoadable) {
    Add(notes, std::to_string(size) + " bytes: more than a C64 can load (" + std::to_string(LargestLoadable) + ")");
  }
  // With fewer than two bytes there is no load address to judge.
  if (start.size() >= 2) {
    // Low byte first: 01 08 gives $0801.
    const auto load = static_cast<std::uint16_t>(start[0] | (start[1] << 8));
    if (load < 0x0200) Add(notes, "loads at " + checker::WordText(load) + ", below $0200");
  }
  return notes;
}

}  // namespace engine
