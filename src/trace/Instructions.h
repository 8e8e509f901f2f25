// What a tracer needs of each 6510 opcode: how many bytes the instruction
// takes and where the CPU may go after it. Undocumented opcodes are
// instructions like the others; JAM halts the CPU.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/Opcodes.h"

namespace trace {

// clang-format off
inline constexpr std::array<std::uint8_t, 256> LengthTable = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // 0x  BRK ... ORA abs
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // 1x
    3, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // 2x  JSR abs
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // 3x
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // 4x  RTI ... JMP abs
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // 5x
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // 6x  RTS ... JMP (ind)
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // 7x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // 8x
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // 9x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // Ax
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // Bx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // Cx
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // Dx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // Ex
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // Fx
};
// clang-format on

enum class tFlow : std::uint8_t {
  Next,    // on to the next instruction
  Branch,  // a conditional branch: either way
  Call,    // JSR absolute: the target, and on after it when it returns
  Jump,    // JMP absolute: the target only
  End,     // RTS, RTI, BRK, JMP indirect, JAM: nowhere a tracer can tell
};

constexpr tFlow FlowOf(std::uint8_t op) {
  switch (op) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0: return tFlow::Branch;
    case 0x20: return tFlow::Call;
    case 0x4C: return tFlow::Jump;
    case 0x00: case 0x40: case 0x60: case 0x6C: return tFlow::End;
    default: break;
  }
  return emulator::IsJam(op) ? tFlow::End : tFlow::Next;
}

}  // namespace trace
