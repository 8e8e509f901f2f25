// Addresses and offsets as the tools show them in their texts: "$" and
// uppercase hex digits, in a string. kavroscan's own lines are written
// without allocating, straight from NumToStr.
#pragma once

#include <cstdint>
#include <string>

#include "checker/NumToStr.h"

namespace checker {

inline std::string ByteText(std::uint8_t value) {  // "$BA"
  const auto digits = ByteToHex(value);
  return std::string(1, '$').append(digits.data(), digits.size());
}

inline std::string WordText(std::uint16_t value) {  // "$FFB1"
  const auto digits = WordToHex(value);
  return std::string(1, '$').append(digits.data(), digits.size());
}

inline std::string OffsetText(std::uint64_t offset) {  // "$0010", "$10000"
  char text[1 + MaxOffsetDigits] = {'$'};
  return {text, 1 + OffsetToHex(offset, text + 1)};
}

}  // namespace checker
