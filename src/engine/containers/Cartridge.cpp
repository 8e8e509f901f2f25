/*
 * Checks the file header, then steps from one CHIP packet to the next by the length each packet
 * states, turning those of other types than RAM into programs. A fault in the header or in a
 * packet's framing ends the reading and is returned as text, after the programs before it were
 * already given. A ROM size that does not fit its packet is put on that program alone, and the
 * walk goes on.
 */
#include "engine/containers/Cartridge.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "checker/HexText.h"
#include "engine/containers/Bytes.h"

namespace engine {

namespace {

constexpr std::string_view Magic = "C64 CARTRIDGE   ";
constexpr std::size_t HeaderSize = 0x40;
constexpr std::size_t ChipHeaderSize = 16;
constexpr unsigned RamChip = 1;

// CRT numbers are big-endian.
constexpr auto Word = bytes::WordBigEndian;
constexpr auto Long = bytes::LongBigEndian;

}  // namespace

std::string ReadCartridge(std::span<const std::uint8_t> file, const tEachProgram& each) {
  if (file.size() < HeaderSize) return "CRT header cut short (" + std::to_string(file.size()) + " of 64 bytes)";
  if (!bytes::StartsWith(file, Magic)) {
    return "no CRT signature (C64 CARTRIDGE)";
  }
  // Some writers put $20 here; the header is $40 bytes all the same.
  const std::uint64_t headerLength = std::max<std::uint64_t>(Long(file, 0x10), HeaderSize);
  // A header that fills the whole file passes: the loop then has nothing to read and the result is
  // "" without a program.
  if (headerLength > file.size()) {
    return "CRT header length " + std::to_string(headerLength) + " exceeds the file (" + std::to_string(file.size()) +
           " bytes)";
  }
  std::uint64_t at = headerLength;
  while (at < file.size()) {
    const std::string where = " at offset " + std::to_string(at);
    if (file.size() - at < ChipHeaderSize) return "CHIP packet header cut short" + where;
    const auto chip = file.subspan(static_cast<std::size_t>(at));
    if (!std::equal(chip.begin(), chip.begin() + 4, "CHIP")) return "no CHIP packet" + where;
    const std::uint64_t length = Long(chip, 4);
    const unsigned type = Word(chip, 8), bank = Word(chip, 10), load = Word(chip, 12), romSize = Word(chip, 14);
    // The lower bound keeps a length of 0 from holding the loop in place, and keeps the
    // subtraction of the header size below from wrapping. The upper bound keeps the position
    // within the file.
    if (length < ChipHeaderSize || length > chip.size()) {
      return "CHIP packet length " + std::to_string(length) + where + " does not fit the file";
    }
    at += length;
    if (type == RamChip) continue;
    tFoundProgram program{"bank " + std::to_string(bank) + " " + checker::WordText(static_cast<std::uint16_t>(load)), "CHIP", {}, {}};
    program.Bytes = {static_cast<std::uint8_t>(load & 0xFF), static_cast<std::uint8_t>(load >> 8)};
    // A length of $2010 has room for $2000 ROM bytes after the 16 of the packet header. A smaller
    // ROM size is accepted and the rest of the packet skipped; a larger one leaves the program
    // with its address bytes and an error.
    if (romSize > length - ChipHeaderSize) {
      program.Error = "ROM size " + std::to_string(romSize) + " does not fit its CHIP packet" + where + " (" +
                      std::to_string(length) + " bytes)";
    } else {
      program.Bytes.insert(program.Bytes.end(), chip.begin() + ChipHeaderSize, chip.begin() + ChipHeaderSize + romSize);
    }
    each(std::move(program));
  }
  return {};
}

}  // namespace engine
