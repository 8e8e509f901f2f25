/*
 * Keeps one byte of flags for each program byte, which MarkInstruction sets and the two lookups
 * turn into a place, by memory address or by file offset.
 */
#include "trace/CodeMap.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace trace {

// Memory ends at 0xFFFF: from 0xC000, a size of 0x5000 is cut to 0x4000.
tCodeMap::tCodeMap(std::uint16_t first, std::size_t size)
    : Start(first), Marks(std::vector<std::uint8_t>(std::min<std::size_t>(size, 0x10000u - first))) {}

void tCodeMap::MarkInstruction(std::uint16_t address, unsigned length) {
  if (!Inside(address)) return;
  std::vector<std::uint8_t>& marks = *Marks;
  const std::size_t at = Index(address);
  for (std::size_t i = at; i < at + length && i < marks.size(); ++i) {
    // Counted only on the first mark, so overlapping instructions do not count a byte twice.
    if (marks[i] == 0) ++Covering;
    marks[i] |= CoverBit;
  }
  marks[at] |= StartBit;
}

tCodePlace tCodeMap::PlaceOf(std::uint16_t address) const {
  if (!Marks) return tCodePlace::NotTraced;
  // A start byte is covered as well, so this test must come before Covered.
  if (StartsInstruction(address)) return tCodePlace::Code;
  if (Covered(address)) return tCodePlace::Operand;
  return Stopped ? tCodePlace::NotTraced : tCodePlace::Unreached;
}

tCodePlace tCodeMap::PlaceOfOffset(std::uint64_t offset) const {
  if (!Marks) return tCodePlace::NotTraced;
  // The load address is never loaded; bytes past the end of memory neither.
  if (offset < 2 || offset - 2 >= Marks->size()) return tCodePlace::Unreached;
  // Offset 2, just after the load address, is the byte at Start.
  return PlaceOf(static_cast<std::uint16_t>(Start + (offset - 2)));
}

std::string_view PlaceName(tCodePlace place) {
  switch (place) {
    case tCodePlace::NotTraced: return "not traced";
    case tCodePlace::Code: return "code";
    case tCodePlace::Operand: return "operand";
    case tCodePlace::Unreached: return "unreached";
  }
  return "not traced";
}

}  // namespace trace
