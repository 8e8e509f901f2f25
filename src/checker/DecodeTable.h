// The twelve 6502 opcodes whose operands are checked, and which reference
// table each one searches. Every other opcode, and every other addressing
// mode of these instructions (indexed, indirect), is passed over.
#pragma once

#include <cstdint>
#include <iterator>

namespace checker {

enum class tLookup : std::uint8_t { Call, ZeroPage, Address };

struct tOpcode {
  std::uint8_t Opcode;
  std::uint8_t InstrKind;  // index into Mnemonics
  tLookup Lookup;
};

inline constexpr tOpcode DecodeTable[] = {
    {0x20, 1, tLookup::Call},      // JSR absolute
    {0x4C, 0, tLookup::Call},      // JMP absolute
    {0x84, 3, tLookup::ZeroPage},  // STY zero page
    {0x85, 2, tLookup::ZeroPage},  // STA zero page
    {0x86, 4, tLookup::ZeroPage},  // STX zero page
    {0x8C, 3, tLookup::Address},   // STY absolute
    {0x8D, 2, tLookup::Address},   // STA absolute
    {0x8E, 4, tLookup::Address},   // STX absolute
    {0xC6, 6, tLookup::ZeroPage},  // DEC zero page
    {0xCE, 6, tLookup::Address},   // DEC absolute
    {0xE6, 5, tLookup::ZeroPage},  // INC zero page
    {0xEE, 5, tLookup::Address},   // INC absolute
};

static_assert(std::size(DecodeTable) == 12);

}  // namespace checker
