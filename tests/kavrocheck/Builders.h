// Small container files made by the tests themselves, byte by byte, so
// that each test shows the layout it depends on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavrocheck::testing {

using tBytes = std::vector<std::uint8_t>;

inline tBytes Ascii(const std::string& text) { return {text.begin(), text.end()}; }

// A program file: load address, then the bytes.
inline tBytes Prg(std::uint16_t load, const tBytes& body) {
  // The load address is stored low byte first: $0801 becomes 01 08.
  tBytes bytes(body.size() + 2);
  bytes[0] = static_cast<std::uint8_t>(load & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(load >> 8);
  std::copy(body.begin(), body.end(), bytes.begin() + 2);
  return bytes;
}

// A blank 1541/1571/1581 image with an empty directory; files are written
// sector by sector along chains the test chooses.
class tDiskBuilder {
 public:
  // tracks: 35, 40, 42 (1541), 70 (1571) or 80 (1581)
  explicit tDiskBuilder(unsigned tracks, bool errorBytes = false) : Tracks(tracks) {
    // 35 tracks give 683 sectors, or 174,848 bytes. Error bytes add one per sector after all the
    // data, 175,531 in total, and stay 0 here.
    std::size_t sectors = 0;
    for (unsigned t = 1; t <= tracks; ++t) sectors += SectorsOn(t);
    Image.assign(sectors * 256 + (errorBytes ? sectors : 0), 0);
    // Header: link to the first directory sector; that sector ends the chain.
    Sector(DirectoryTrack(), 0)[0] = static_cast<std::uint8_t>(DirectoryTrack());
    Sector(DirectoryTrack(), 0)[1] = FirstDirectorySector();
    // The link's track byte is still 0 from the fill, which marks the last sector of the chain;
    // $FF says that the whole sector is in use.
    Sector(DirectoryTrack(), FirstDirectorySector())[1] = 0xFF;
  }

  unsigned DirectoryTrack() const { return Tracks == 80 ? 40 : 18; }
  std::uint8_t FirstDirectorySector() const { return Tracks == 80 ? 3 : 1; }

  // Tracks count from 1. A 1581 has 40 sectors on each; the others have fewer towards the inner
  // tracks. The second side of a 1571 repeats the first, so track 36 counts as track 1 and has 21
  // sectors.
  unsigned SectorsOn(unsigned track) const {
    if (Tracks == 80) return 40;
    if (Tracks == 70 && track > 35) track -= 35;
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
  }

  // Adds up the sectors of all tracks before this one: on a 35-track disk, 18/0 is sector 17 * 21
  // = 357, at byte 91,392. Track and sector must exist on the disk, and the pointer holds only as
  // long as Image is not resized.
  std::uint8_t* Sector(unsigned track, unsigned sector) {
    std::size_t index = 0;
    for (unsigned t = 1; t < track; ++t) index += SectorsOn(t);
    return Image.data() + (index + sector) * 256;
  }

  // Writes bytes along the given sectors and gives the chain's first sector.
  void WriteChain(const tBytes& bytes, const std::vector<std::pair<unsigned, unsigned>>& sectors) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      std::uint8_t* s = Sector(sectors[i].first, sectors[i].second);
      // A sector carries 254 bytes after its two link bytes. The caller must give enough sectors:
      // 255 bytes need two, and what does not fit the chain is not written.
      const std::size_t take = std::min<std::size_t>(254, bytes.size() - at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), take, s + 2);
      at += take;
      if (i + 1 < sectors.size()) {
        s[0] = static_cast<std::uint8_t>(sectors[i + 1].first);
        s[1] = static_cast<std::uint8_t>(sectors[i + 1].second);
      } else {
        s[0] = 0;
        // With track 0 the second byte is the index of the last byte used, not a sector: a 6-byte
        // program fills bytes 2 to 7, so 7 is stored.
        s[1] = static_cast<std::uint8_t>(take + 1);
      }
    }
  }

  // A directory entry in the first directory sector, slot 0 to 7.
  void Entry(unsigned slot, std::uint8_t type, const std::string& name, unsigned track, unsigned sector) {
    // Entries are 32 bytes apart and their fields start at byte 2, because bytes 0 and 1 of the
    // first slot are the sector's own link. Names are cut at 16 characters or padded with $A0.
    std::uint8_t* e = Sector(DirectoryTrack(), FirstDirectorySector()) + slot * 32;
    e[2] = type;
    e[3] = static_cast<std::uint8_t>(track);
    e[4] = static_cast<std::uint8_t>(sector);
    for (std::size_t i = 0; i < 16; ++i) e[5 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0xA0;
  }

  // Open to the tests, which take the finished image from here.
  tBytes Image;

 private:
  unsigned Tracks;
};

// One directory entry of a tape image, written as given: nothing checks that the addresses or the
// offset fit the data, so a test can also describe a tape that contradicts itself.
struct tTapeEntry {
  std::uint8_t Used;
  std::uint16_t Start, End;
  std::uint32_t Offset;
  std::string Name;
};

// Makes the header and directory only; the caller appends the programs. `slots` is the room in the
// directory and is stored apart from the number of entries, so the two may differ.
inline tBytes T64(const std::vector<tTapeEntry>& entries, std::uint16_t slots) {
  tBytes image = Ascii("C64 tape image file");
  image.resize(64, 0);
  image[0x20] = 1;
  image[0x22] = static_cast<std::uint8_t>(slots), image[0x23] = static_cast<std::uint8_t>(slots >> 8);
  image[0x24] = static_cast<std::uint8_t>(entries.size()), image[0x25] = static_cast<std::uint8_t>(entries.size() >> 8);
  for (const tTapeEntry& entry : entries) {
    tBytes e(32, 0);
    e[0] = entry.Used;
    e[1] = 0x82;
    e[2] = static_cast<std::uint8_t>(entry.Start), e[3] = static_cast<std::uint8_t>(entry.Start >> 8);
    e[4] = static_cast<std::uint8_t>(entry.End), e[5] = static_cast<std::uint8_t>(entry.End >> 8);
    for (int i = 0; i < 4; ++i) e[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(entry.Offset >> (8 * i));
    for (std::size_t i = 0; i < 16; ++i) e[16 + i] = i < entry.Name.size() ? static_cast<std::uint8_t>(entry.Name[i]) : 0x20;
    image.insert(image.end(), e.begin(), e.end());
  }
  // Fills free slots with zeros, so that data starts at 64 + 32 * slots. With more entries than
  // slots the surplus is cut off, though the header still counts it.
  image.resize(64 + 32 * std::size_t{slots}, 0);
  return image;
}

struct tChip {
  std::uint16_t Type, Bank, Load;
  tBytes Rom;
};

// Numbers in a cartridge file are stored high byte first, unlike in the other builders. The header
// always takes $40 bytes; headerLength changes only the low byte of the length field.
inline tBytes Crt(const std::vector<tChip>& chips, std::uint32_t headerLength = 0x40) {
  tBytes file = Ascii("C64 CARTRIDGE   ");
  file.resize(0x40, 0);
  file[0x13] = static_cast<std::uint8_t>(headerLength);
  file[0x14] = 1;
  for (const tChip& chip : chips) {
    // The packet's length includes its own 16 header bytes: an 8192-byte ROM gives 8208, stored as
    // 00 00 20 10.
    const std::uint32_t length = 16 + static_cast<std::uint32_t>(chip.Rom.size());
    tBytes packet = Ascii("CHIP");
    for (int shift : {24, 16, 8, 0}) packet.push_back(static_cast<std::uint8_t>(length >> shift));
    for (std::uint16_t value : {chip.Type, chip.Bank, chip.Load, static_cast<std::uint16_t>(chip.Rom.size())}) {
      packet.push_back(static_cast<std::uint8_t>(value >> 8));
      packet.push_back(static_cast<std::uint8_t>(value));
    }
    packet.insert(packet.end(), chip.Rom.begin(), chip.Rom.end());
    file.insert(file.end(), packet.begin(), packet.end());
  }
  return file;
}

// The header is 26 bytes: the signature with its zero, 16 bytes of name padded with zeros, and two
// more zeros. The program follows with its load address in place.
inline tBytes P00(const std::string& name, const tBytes& program) {
  tBytes file = Ascii("C64File");
  file.push_back(0);
  for (std::size_t i = 0; i < 16; ++i) file.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  file.push_back(0);
  file.push_back(0);
  file.insert(file.end(), program.begin(), program.end());
  return file;
}

struct tLynxEntry {
  std::string Name;
  tBytes Bytes;
  char Type = 'P';
};

// As Lynx writers lay it out: stub, directory, files on 254-byte blocks,
// the last one not padded.
inline tBytes Lynx(const std::vector<tLynxEntry>& entries) {
  tBytes stub = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x99, 0x22};
  for (char c : std::string("USE LYNX TO DISSOLVE THIS FILE")) stub.push_back(static_cast<std::uint8_t>(c));
  stub.insert(stub.end(), {0x22, 0x00, 0x00, 0x00});
  std::string directory;
  for (const tLynxEntry& entry : entries) {
    std::string name = entry.Name;
    name.resize(16, static_cast<char>(0xA0));
    // Rounds up: 0 bytes take no block, 254 take one, 255 take two. In that last case one byte
    // lies in the last block, and the directory says 2, one more than the count.
    const std::size_t blocks = (entry.Bytes.size() + 253) / 254;
    const std::size_t lastBytes = blocks == 0 ? 0 : entry.Bytes.size() - (blocks - 1) * 254;  // empty: no block
    directory += name + "\r " + std::to_string(blocks) + " \r" + entry.Type + "\r " +
                 std::to_string(lastBytes + 1) + " \r";
  }
  const std::string count = " " + std::to_string(entries.size()) + " \r";
  std::size_t directoryBlocks = 1;
  // Built anew on each call because the header contains the number of directory blocks. That
  // number may gain a digit as it grows and so lengthen the very text being measured by the loop
  // below.
  auto header = [&] { return "\r " + std::to_string(directoryBlocks) + "  *LYNX XVIII\r" + count; };
  while (stub.size() + header().size() + directory.size() > directoryBlocks * 254) ++directoryBlocks;
  tBytes file = stub;
  for (char c : header() + directory) file.push_back(static_cast<std::uint8_t>(c));
  file.resize(directoryBlocks * 254, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    file.insert(file.end(), entries[i].Bytes.begin(), entries[i].Bytes.end());
    // Fills up to the next multiple of 254 so that the following file starts on a block. An empty
    // file adds nothing, as the size is already a multiple.
    if (i + 1 < entries.size()) file.resize((file.size() + 253) / 254 * 254, 0);
  }
  return file;
}

}  // namespace kavrocheck::testing
