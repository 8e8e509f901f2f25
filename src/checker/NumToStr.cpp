#include "checker/NumToStr.h"

namespace kavroscan {

std::size_t OffsetToHex(std::uint64_t offset, char* out) {
  std::size_t digits = 4;
  while (digits < MaxOffsetDigits && (offset >> (4 * digits)) != 0) ++digits;
  for (std::size_t i = 0; i < digits; ++i) {
    out[digits - 1 - i] = HexDigits[(offset >> (4 * i)) & 15];
  }
  return digits;
}

std::size_t CountToDecimal(std::uint64_t count, char* out) {
  char reversed[MaxDecimalDigits];
  std::size_t digits = 0;
  do {
    reversed[digits++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  for (std::size_t i = 0; i < digits; ++i) out[i] = reversed[digits - 1 - i];
  return digits;
}

}  // namespace kavroscan
