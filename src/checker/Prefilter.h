// A cheap test that rejects almost every position of a block at once, so
// that the exact lookup (FindHit) runs only for the few that may be a hit.
//
// A position can only be a hit when these hold together:
//  - its opcode byte is one of the checked opcodes of one lookup kind,
//  - the operand byte that decides that kind's table lies in the range its
//    entries span: for calls the high byte, $ED to $FF (every listed routine
//    is in the KERNAL ROM); for absolute addresses the high byte, $00 to $03
//    (zero page, the RAM tables and the vectors); for the zero-page forms the
//    low byte, $B9 or $BA, and
//  - for calls and addresses, the low byte is one that the table's entries
//    with such a high byte may have (the pair test below; AVX2 only).
// On uniformly random bytes about one position in a thousand passes; the
// exact lookup then rejects most of those. The test never rejects a hit.
//
// All of its constants are derived here from the tables when the program
// is compiled, and a test checks the derivation against the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "checker/DecodeTable.h"
#include "checker/HitCatalogue.h"

namespace checker {

namespace prefilter {

inline constexpr tLookup Lookups[] = {tLookup::Call, tLookup::ZeroPage, tLookup::Address};
constexpr std::size_t IndexOf(tLookup lookup) { return static_cast<std::size_t>(lookup); }

// The operand byte that decides the table: the high byte, or the low byte
// for the zero-page forms, whose operand is one byte.
constexpr bool DecidedByLowByte(tLookup lookup) { return lookup == tLookup::ZeroPage; }

// A range of byte values that may wrap round from $FF to $00: the values v
// with (v - First) mod 256 <= Extent, one or two operations in vector code.
struct tByteRange {
  std::uint8_t First;
  std::uint8_t Extent;  // number of values after First that are inside
  constexpr bool Contains(std::uint8_t value) const {
    return static_cast<std::uint8_t>(value - First) <= Extent;
  }
};

// The smallest wrapping range that holds every value marked in used: its
// complement is the longest run of unused values round the circle.
constexpr tByteRange SmallestRangeOf(const std::array<bool, 256>& used) {
  std::size_t bestGapStart = 0, bestGap = 0;
  for (std::size_t start = 0; start < 256; ++start) {
    if (used[start] || !used[(start + 255) % 256]) continue;  // a gap starts after a used value
    std::size_t gap = 0;
    while (gap < 256 && !used[(start + gap) % 256]) ++gap;
    if (gap > bestGap) {
      bestGap = gap;
      bestGapStart = start;
    }
  }
  return {static_cast<std::uint8_t>((bestGapStart + bestGap) % 256), static_cast<std::uint8_t>(255 - bestGap)};
}

constexpr tByteRange OperandRangeOf(tLookup lookup) {
  std::array<bool, 256> used{};
  for (const tCalls& entry : TableFor(lookup)) {
    used[DecidedByLowByte(lookup) ? entry.Address & 0xFF : entry.Address >> 8] = true;
  }
  return SmallestRangeOf(used);
}

inline constexpr std::array<tByteRange, 3> OperandRanges = {
    OperandRangeOf(tLookup::Call), OperandRangeOf(tLookup::ZeroPage), OperandRangeOf(tLookup::Address)};

static_assert(OperandRanges[IndexOf(tLookup::Call)].First == 0xED, "calls: $ED..$FF");
static_assert(OperandRanges[IndexOf(tLookup::Address)].Extent == 3, "addresses: $00..$03");
static_assert(OperandRanges[IndexOf(tLookup::ZeroPage)].First == 0xB9, "zero page: $B9..$BA");

// Opcode classes from two 16-entry tables, looked up by the opcode's low
// and high nibble and ANDed (one byte shuffle each in vector code). A set
// of opcodes is exact this way when it is a product: some high nibbles,
// each combined with the same low nibbles. Each lookup kind's opcodes are
// split into such products, one bit each: JSR $20 and JMP $4C are two; the
// absolute stores are {$8}x{$C,$D,$E} and {$C,$E}x{$E}; the zero-page ones
// {$8}x{$4,$5,$6} and {$C,$E}x{$6}.
struct tOpcodeClasses {
  std::array<std::uint8_t, 16> ByLowNibble{};
  std::array<std::uint8_t, 16> ByHighNibble{};
  std::array<std::uint8_t, 3> BitsOf{};  // per lookup kind
  unsigned BitsUsed = 0;
};

constexpr tOpcodeClasses BuildOpcodeClasses() {
  tOpcodeClasses classes{};
  for (tLookup lookup : Lookups) {
    // Low nibbles that go with each high nibble, as a 16-bit set.
    std::array<unsigned, 16> lowsOf{};
    for (const tOpcode& row : DecodeTable) {
      if (row.Lookup == lookup) lowsOf[row.Opcode >> 4] |= 1u << (row.Opcode & 15);
    }
    // High nibbles with the same set of low nibbles share one product.
    for (std::size_t high = 0; high < 16; ++high) {
      const unsigned lows = lowsOf[high];
      if (lows == 0) continue;
      const auto bit = static_cast<std::uint8_t>(1u << classes.BitsUsed++);
      classes.BitsOf[IndexOf(lookup)] |= bit;
      for (std::size_t other = high; other < 16; ++other) {
        if (lowsOf[other] != lows) continue;
        classes.ByHighNibble[other] |= bit;
        lowsOf[other] = 0;
      }
      for (std::size_t low = 0; low < 16; ++low) {
        if (lows & (1u << low)) classes.ByLowNibble[low] |= bit;
      }
    }
  }
  return classes;
}

inline constexpr tOpcodeClasses OpcodeClasses = BuildOpcodeClasses();
static_assert(OpcodeClasses.BitsUsed <= 8, "the classes must fit one byte");

constexpr std::uint8_t ClassOf(std::uint8_t opcode) {
  return OpcodeClasses.ByLowNibble[opcode & 15] & OpcodeClasses.ByHighNibble[opcode >> 4];
}

// The operand's low byte too, for calls and absolute addresses, whose
// high byte alone lets through the many near misses of real code ($FFD2,
// $FFE4, $0286, ...). The high byte falls in one of eight buckets, by its
// three low bits; for each bucket the low bytes its entries have are kept
// as two nibble sets, looked up and ANDed as the opcode classes are. The
// test is exact for the nibble products and lets through a little more,
// never less: about one in eleven in-range operands of calls passes, one
// in ten of addresses.
constexpr std::uint8_t BucketBit(std::uint8_t high) { return static_cast<std::uint8_t>(1u << (high & 7)); }

struct tPairFilter {
  std::array<std::uint8_t, 16> ByLowNibble{};   // of the low byte: the buckets whose entries have it
  std::array<std::uint8_t, 16> ByHighNibble{};
  std::array<std::uint8_t, 16> BucketOf{};      // by the high byte's low nibble
};

constexpr tPairFilter BuildPairFilter(tLookup lookup) {
  tPairFilter filter{};
  for (std::size_t nibble = 0; nibble < 16; ++nibble) filter.BucketOf[nibble] = BucketBit(static_cast<std::uint8_t>(nibble));
  for (const tCalls& entry : TableFor(lookup)) {
    const std::uint8_t bit = BucketBit(static_cast<std::uint8_t>(entry.Address >> 8));
    filter.ByLowNibble[entry.Address & 15] |= bit;
    filter.ByHighNibble[(entry.Address >> 4) & 15] |= bit;
  }
  return filter;
}

inline constexpr tPairFilter CallPairs = BuildPairFilter(tLookup::Call);
inline constexpr tPairFilter AddressPairs = BuildPairFilter(tLookup::Address);

constexpr bool PairMayHit(tLookup lookup, std::uint8_t low, std::uint8_t high) {
  if (DecidedByLowByte(lookup)) return true;
  const tPairFilter& pairs = lookup == tLookup::Call ? CallPairs : AddressPairs;
  return (pairs.ByLowNibble[low & 15] & pairs.ByHighNibble[low >> 4] & pairs.BucketOf[high & 15]) != 0;
}

constexpr bool PairsHoldEveryEntry() {
  for (tLookup lookup : {tLookup::Call, tLookup::Address}) {
    for (const tCalls& entry : TableFor(lookup)) {
      if (!PairMayHit(lookup, static_cast<std::uint8_t>(entry.Address & 0xFF), static_cast<std::uint8_t>(entry.Address >> 8))) {
        return false;
      }
    }
  }
  return true;
}
static_assert(PairsHoldEveryEntry());

// Byte-at-a-time statement of what the vector filters compute; true when
// the position at p may be a hit.
constexpr bool MayHit(const std::uint8_t* p) {
  const std::uint8_t opcodeClass = ClassOf(p[0]);
  for (tLookup lookup : Lookups) {
    const std::uint8_t decidingByte = DecidedByLowByte(lookup) ? p[1] : p[2];
    if ((opcodeClass & OpcodeClasses.BitsOf[IndexOf(lookup)]) != 0 &&
        OperandRanges[IndexOf(lookup)].Contains(decidingByte) && PairMayHit(lookup, p[1], p[2])) {
      return true;
    }
  }
  return false;
}

}  // namespace prefilter

}  // namespace checker
