/*
 * Writes digits to the caller's buffer without a terminator, so the returned length alone marks
 * the end.
 */
#include "checker/NumToStr.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace checker {

namespace {
// "00" to "FF": two digits a step for the offsets of hit lines.
constexpr auto HexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t value = 0; value < 256; ++value) pairs[value] = ByteToHex(static_cast<std::uint8_t>(value));
  return pairs;
}();
}  // namespace

std::size_t OffsetToHex(std::uint64_t offset, char* out) {
  // One digit per four bits, rounded up: $10000 has 17 bits, giving (17 + 3) / 4 = 5.
  const std::size_t digits = std::max<std::size_t>(4, (static_cast<std::size_t>(std::bit_width(offset)) + 3) / 4);
  std::size_t end = digits;
  for (; end >= 2; end -= 2, offset >>= 8) std::memcpy(out + end - 2, HexPairs[offset & 0xFF].data(), 2);
  // An odd count leaves the top digit over: for $10000 the pairs filled out[1] to out[4].
  if (end == 1) out[0] = HexDigits[offset & 15];
  return digits;
}

std::size_t CountToDecimal(std::uint64_t count, char* out) {
  char reversed[MaxDecimalDigits];
  std::size_t digits = 0;
  // Tested last, so that 0 still gives one digit.
  do {
    reversed[digits++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  for (std::size_t i = 0; i < digits; ++i) out[i] = reversed[digits - 1 - i];
  return digits;
}

}  // namespace checker
