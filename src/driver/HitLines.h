// kavroscan's hit lines: the text of every possible hit line after its
// offset, built from the scan core's hit catalogue when the program is
// compiled, so that a hit costs the offset digits and one copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checker/HitCatalogue.h"
#include "checker/NumToStr.h"

namespace kavroscan {

using checker::ByteToHex;
using checker::HitCatalogue;
using checker::MnemonicOf;
using checker::NameOf;
using checker::WordToHex;
using checker::tHit;
using checker::tLookup;

// Pieces of a hit line after the offset digits, the same for both forms:
// "  " | "JSR" | " $FFB1   ;" or " $BA     ;" | name and line end.
inline constexpr std::size_t MnemonicStart = 2;
inline constexpr std::size_t AddressStart = 5;
inline constexpr std::size_t NameStart = 15;
inline constexpr std::string_view LineEnd = "\r\n";

constexpr std::size_t HitTextLength(const tHit& hit) { return NameStart + NameOf(hit).size() + LineEnd.size(); }

constexpr std::size_t CountHitText() {
  std::size_t length = 0;
  for (const tHit& hit : HitCatalogue.Hits) length += HitTextLength(hit);
  return length;
}

// Every hit text can be copied as this many bytes (the tail is not part of
// the text), a fixed-size copy the compiler turns into a few moves.
inline constexpr std::size_t HitTextCopy = 48;

struct tHitLines {
  std::array<char, CountHitText() + HitTextCopy> Text{};
  std::array<std::uint16_t, HitCatalogue.Hits.size()> Start{};  // per hit of the catalogue
  std::array<std::uint8_t, HitCatalogue.Hits.size()> Length{};

  constexpr std::string_view TextOf(const tHit& hit) const {
    const std::size_t index = HitCatalogue.IndexOf(hit);
    return {Text.data() + Start[index], Length[index]};
  }
};

constexpr void Append(char*& out, std::string_view text) {
  for (char c : text) *out++ = c;
}

constexpr tHitLines BuildHitLines() {
  tHitLines lines{};
  char* out = lines.Text.data();
  for (std::size_t index = 0; index < HitCatalogue.Hits.size(); ++index) {
    const tHit& hit = HitCatalogue.Hits[index];
    const char* start = out;
    Append(out, "  ");
    Append(out, MnemonicOf(hit));
    Append(out, " $");
    if (hit.Lookup == tLookup::ZeroPage) {
      const auto digits = ByteToHex(static_cast<std::uint8_t>(hit.Operand));
      Append(out, {digits.data(), digits.size()});
      Append(out, "     ;");
    } else {
      const auto digits = WordToHex(hit.Operand);
      Append(out, {digits.data(), digits.size()});
      Append(out, "   ;");
    }
    Append(out, NameOf(hit));
    Append(out, LineEnd);
    lines.Start[index] = static_cast<std::uint16_t>(start - lines.Text.data());
    lines.Length[index] = static_cast<std::uint8_t>(out - start);
  }
  return lines;
}

inline constexpr tHitLines HitLines = BuildHitLines();

static_assert(CountHitText() < 65536, "tHitLines::Start is 16 bits");
static_assert(HitLines.Text[CountHitText() - 1] == '\n');

constexpr bool HitTextsFitTheirCopy() {
  for (const std::uint8_t length : HitLines.Length) {
    if (length > HitTextCopy) return false;
  }
  return true;
}
static_assert(HitTextsFitTheirCopy());

}  // namespace kavroscan
