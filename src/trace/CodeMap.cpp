/*
 * Keeps one byte of flags per program byte, which marking sets and the place queries read back, by
 * address or by file offset.
 */
#include "trace/CodeMap.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace trace {

// No more than the memory from first on is kept: 16 bytes when first is 0xFFF0.
tCodeMap::tCodeMap(std::uint16_t first, std::size_t size)
    : Start(first), Marks(std::vector<std::uint8_t>(std::min<std::size_t>(size, 0x10000u - first))) {}

void tCodeMap::MarkInstruction(std::uint16_t address, unsigned length) {
  if (!Inside(address)) return;
  std::vector<std::uint8_t>& marks = *Marks;
  const std::size_t at = Index(address);
  for (std::size_t i = at; i < at + length && i < marks.size(); ++i) {
    // Counted at a byte's first mark only, so repeated or overlapping instructions do not count it
    // twice.
    if (marks[i] == 0) ++Covering;
    marks[i] |= CoverBit;
  }
  marks[at] |= StartBit;
}

tPlace tCodeMap::PlaceOf(std::uint16_t address) const {
  if (!Marks) return tPlace::NotTraced;
  // Tested before Covered, since a start byte is covered too and would otherwise pass for an
  // operand.
  if (StartsInstruction(address)) return tPlace::Code;
  return Covered(address) ? tPlace::Operand : tPlace::Unreached;
}

tPlace tCodeMap::PlaceOfOffset(std::uint64_t offset) const {
  if (!Marks) return tPlace::NotTraced;
  // The load address is never loaded; bytes past the end of memory neither.
  if (offset < 2 || offset - 2 >= Marks->size()) return tPlace::Unreached;
  // Offset 2 is the byte at Start; the check above keeps the sum within 16 bits.
  return PlaceOf(static_cast<std::uint16_t>(Start + (offset - 2)));
}

std::string_view PlaceName(tPlace place) {
  switch (place) {
    case tPlace::NotTraced: return "not traced";
    case tPlace::Code: return "code";
    case tPlace::Operand: return "operand";
    case tPlace::Unreached: return "unreached";
  }
  return "not traced";
}

}  // namespace trace
