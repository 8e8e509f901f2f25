// The KERNAL's tape header block, shared by the tape kinds that hold one
// (TAP pulses, C2N dumps): its type, start and end addresses and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/containers/Bytes.h"
#include "engine/containers/Petscii.h"

namespace engine {

inline constexpr std::size_t TapeBlockSize = 192;  // a header block, and a data file's block
inline constexpr std::uint8_t TapeProgram = 1;       // relocatable: loaded to $0801 by LOAD"X"
inline constexpr std::uint8_t TapeDataBlock = 2;
inline constexpr std::uint8_t TapeFixedProgram = 3;  // loaded to its start address
inline constexpr std::uint8_t TapeDataFile = 4;
inline constexpr std::uint8_t TapeEnd = 5;

struct tTapeHeader {
  std::uint8_t Type;
  unsigned Start, End;  // End is one past the last byte
  std::string Name;     // trailing blanks dropped
};

inline tTapeHeader TapeHeaderOf(std::span<const std::uint8_t> block) {
  return {block[0], bytes::Word(block, 1), bytes::Word(block, 3), PetsciiName(block.subspan(5, 16), " ")};
}

}  // namespace engine
