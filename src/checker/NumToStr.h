// Numbers as text: the hexadecimal digits of hit lines and the decimal counts
// of the summary. Every result is a short text of fixed capacity that the
// caller holds; nothing here allocates or keeps state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace checker {

inline constexpr char HexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

constexpr std::array<char, 2> ByteToHex(std::uint8_t value) {
  return {HexDigits[(value >> 4) & 15], HexDigits[value & 15]};
}

constexpr std::array<char, 4> WordToHex(std::uint16_t value) {
  return {HexDigits[(value >> 12) & 15], HexDigits[(value >> 8) & 15],
          HexDigits[(value >> 4) & 15], HexDigits[value & 15]};
}

// Longest text OffsetToHex writes: sixteen digits of a 64-bit offset.
inline constexpr std::size_t MaxOffsetDigits = 16;

// A file offset in uppercase hex: four digits up to $FFFF, as many as it
// needs from $10000 on, so that offsets past 64 KiB stay unambiguous.
// Writes to out and gives the number of digits written.
std::size_t OffsetToHex(std::uint64_t offset, char* out);

// Longest text CountToDecimal writes: 18446744073709551615.
inline constexpr std::size_t MaxDecimalDigits = 20;

// A count in decimal, without sign, padding or separators.
std::size_t CountToDecimal(std::uint64_t count, char* out);

}  // namespace checker
