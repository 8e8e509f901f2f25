/*
 * Follows code depth first from a stack of pending addresses: the inner loop walks one path,
 * pushes branch and call targets, and ends where the path leaves the image, meets followed code or
 * cannot go on.
 */
#include "trace/StaticTrace.h"

#include "trace/Instructions.h"

namespace trace {

namespace {

// Reads the operand after the opcode, low byte first; both bytes must lie in the image, which the
// whole test ensures.
std::uint16_t WordAt(const tProgramImage& image, std::uint16_t address) {
  return static_cast<std::uint16_t>(image.At(static_cast<std::uint16_t>(address + 1)) |
                                    image.At(static_cast<std::uint16_t>(address + 2)) << 8);
}

}  // namespace

std::uint64_t TraceStatically(const tProgramImage& image, std::span<const std::uint16_t> entries,
                              const std::vector<bool>& returnsElsewhere, tCodeMap& map, std::uint64_t budget) {
  const std::uint64_t granted = budget;
  // Each address is followed once, whatever leads to it: linear in the
  // program's size.
  std::vector<bool> followed(image.Bytes.size());
  std::vector<std::uint16_t> pending(entries.begin(), entries.end());
  while (!pending.empty()) {
    std::uint16_t at = pending.back();
    pending.pop_back();
    while (image.Holds(at) && !followed[std::uint16_t(at - image.First)]) {
      const std::uint8_t op = image.At(at);
      // Checked before subtracting, so the unsigned budget cannot wrap below 0.
      if (CycleTable[op] > budget) {
        map.Cut();
        return granted - budget;
      }
      budget -= CycleTable[op];
      followed[std::uint16_t(at - image.First)] = true;
      const unsigned length = LengthTable[op];
      // An instruction whose operand lies past the program's end reads
      // bytes that are not the program's: where it leads is unknown.
      const bool whole = image.Holds(static_cast<std::uint16_t>(at + length - 1)) && at + length - 1 <= 0xFFFF;
      map.MarkInstruction(at, length);
      if (!whole) break;
      const auto next = static_cast<std::uint16_t>(at + length);
      const tFlow flow = FlowOf(op);
      if (flow == tFlow::End) break;
      if (flow == tFlow::Branch) {
        // The offset is signed and counts from the next instruction: with next at 0x1002, 0xFE is
        // -2 and leads to 0x1000.
        const auto offset = static_cast<std::int8_t>(image.At(static_cast<std::uint16_t>(at + 1)));
        pending.push_back(static_cast<std::uint16_t>(next + offset));
      } else if (flow == tFlow::Call) {
        const std::uint16_t target = WordAt(image, at);
        // Only targets inside the image are looked up in returnsElsewhere, which is indexed by
        // full address, not by offset from First.
        if (image.Holds(target)) {
          pending.push_back(target);
          if (returnsElsewhere[target]) break;
        }
      } else if (flow == tFlow::Jump) {
        // The same path goes on at the target; continue skips the step to next below.
        at = WordAt(image, at);
        continue;
      }
      at = next;
    }
  }
  return granted - budget;
}

}  // namespace trace
