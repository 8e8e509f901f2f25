/*
 * Walks a tape as a run of fixed-size blocks and hands each program found to the callback, with
 * its load address put in front of its bytes. A single position moves forward by a block, then by
 * the program's length, so the walk ends at the latest with the tape. Programs are passed on as
 * they are met, so a returned error does not take back those already given.
 */
#include "engine/containers/C2n.h"

#include "engine/containers/Bytes.h"
#include "engine/containers/Petscii.h"
#include "engine/containers/TapeHeader.h"

namespace engine {

std::string ReadC2n(std::span<const std::uint8_t> tape, const tEachProgram& each) {
  std::size_t at = 0;
  while (at < tape.size()) {
    if (tape.size() - at < TapeBlockSize) {
      return "tape cut short in a header block at byte " + std::to_string(at);
    }
    const std::span<const std::uint8_t> block = tape.subspan(at, TapeBlockSize);
    at += TapeBlockSize;
    const std::uint8_t type = block[0];
    if (type == TapeEnd) return {};
    if (type == TapeDataFile) {
      // Its data blocks, each starting with the data block's own type.
      while (tape.size() - at >= TapeBlockSize && tape[at] == TapeDataBlock) at += TapeBlockSize;
      continue;
    }
    if (type != TapeProgram && type != TapeFixedProgram) {
      return "unknown tape block type " + std::to_string(type) + " at byte " + std::to_string(at - TapeBlockSize);
    }
    const tTapeHeader header = TapeHeaderOf(block);
    tFoundProgram program{header.Name, "PRG", {}, {}};
    program.Bytes = {static_cast<std::uint8_t>(header.Start), static_cast<std::uint8_t>(header.Start >> 8)};
    // Start $0801 and End $0810 give 15 bytes. An End at or below Start would turn into a huge
    // unsigned length, so it counts as empty and the program holds its address alone.
    const std::size_t length = header.End > header.Start ? header.End - header.Start : 0;
    const std::size_t present = std::min(length, tape.size() - at);
    program.Bytes.insert(program.Bytes.end(), tape.begin() + static_cast<std::ptrdiff_t>(at),
                         tape.begin() + static_cast<std::ptrdiff_t>(at + present));
    at += present;
    // A program cut short is still given with the bytes there are. The position is then at the
    // tape's end, so the fault shows in the program's Error while the function returns "".
    if (present < length) {
      program.Error = "cut short by the end of the file: " + std::to_string(present) + " of " +
                      std::to_string(length) + " bytes";
    }
    each(std::move(program));
  }
  return {};
}

}  // namespace engine
