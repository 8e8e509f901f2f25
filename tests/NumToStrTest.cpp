/*
 * Compares number-to-text conversions with tables of values and expected strings. Byte and word
 * conversions return arrays whose size is the text's width, while offsets and counts are written
 * into a caller's buffer and their length is returned.
 */
#include "checker/NumToStr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kavroscan {
using namespace checker;
namespace {

// Takes the length from N, not from a terminator, so a wrong width fails the comparison too.
template <std::size_t N>
std::string Text(const std::array<char, N>& digits) {
  return {digits.data(), digits.size()};
}

TEST(NumToStr, ByteAndWordAlwaysFullWidthUppercase) {
  const std::pair<std::uint8_t, const char*> bytes[] = {{0, "00"}, {9, "09"}, {10, "0A"}, {171, "AB"}, {255, "FF"}};
  // int{value} makes a failure print the number; a uint8_t would print as a character.
  for (const auto& [value, text] : bytes) EXPECT_EQ(Text(ByteToHex(value)), text) << int{value};
  const std::pair<std::uint16_t, const char*> words[] = {
      {0, "0000"}, {16, "0010"}, {255, "00FF"}, {65457, "FFB1"}, {65535, "FFFF"}};
  for (const auto& [value, text] : words) EXPECT_EQ(Text(WordToHex(value)), text) << value;
}

TEST(NumToStr, OffsetsHaveFourDigitsAndGrowOnlyPast64KiB) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0000"},          {0x10, "0010"},       {0xFFFF, "FFFF"},
      {0x10000, "10000"},   {0x2A0F3, "2A0F3"},   {0x100000000, "100000000"},
      {std::numeric_limits<std::uint64_t>::max(), "FFFFFFFFFFFFFFFF"},
  };
  for (const auto& [value, text] : cases) {
    char out[MaxOffsetDigits];
    // The call fills out before the string's constructor reads it.
    EXPECT_EQ(std::string(out, OffsetToHex(value, out)), text) << value;
  }
}

TEST(NumToStr, CountsInPlainDecimal) {
  // The largest value needs 20 characters of out.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {65535, "65535"}, {65536, "65536"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
  };
  for (const auto& [value, text] : cases) {
    char out[MaxDecimalDigits];
    EXPECT_EQ(std::string(out, CountToDecimal(value, out)), text) << value;
  }
}

}  // namespace
}  // namespace kavroscan
