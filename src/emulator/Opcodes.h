// Every 6510 opcode, as a disassembler keeps them: its mnemonic, its
// addressing mode, the cycles it takes on the NMOS 6510 (before the extra
// cycle of an indexed read that crosses a page and those of a taken
// branch), and where the CPU may go after it. Undocumented opcodes are
// instructions like the others, under the names VICE and 64tass give them;
// JAM halts the CPU. The emulator's cycle table and the tracer's lengths
// and flow are read from this one table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace emulator {

enum class tMode : std::uint8_t {
  Implied, Accumulator, Immediate, ZeroPage, ZeroPageX, ZeroPageY,
  Absolute, AbsoluteX, AbsoluteY, Indirect, IndirectX, IndirectY, Relative,
};

// The bytes an instruction of this mode takes, its opcode included.
constexpr std::uint8_t LengthOf(tMode mode) {
  switch (mode) {
    case tMode::Implied: case tMode::Accumulator: return 1;
    case tMode::Absolute: case tMode::AbsoluteX: case tMode::AbsoluteY: case tMode::Indirect: return 3;
    default: return 2;
  }
}

enum class tFlow : std::uint8_t {
  Next,    // on to the next instruction
  Branch,  // a conditional branch: either way
  Call,    // JSR absolute: the target, and on after it when it returns
  Jump,    // JMP absolute: the target only
  End,     // RTS, RTI, BRK, JMP indirect, JAM: nowhere a tracer can tell
};

struct tOpcodeInfo {
  std::string_view Mnemonic;
  tMode Mode;
  std::uint8_t Cycles;  // 0: it halts the CPU
  tFlow Flow;
};

namespace opcodes {
using enum tMode;
using enum tFlow;
// clang-format off
inline constexpr std::array<tOpcodeInfo, 256> Table = {{
    {"BRK", Implied, 7, End},  // 00
    {"ORA", IndirectX, 6, Next},  // 01
    {"JAM", Implied, 0, End},  // 02
    {"SLO", IndirectX, 8, Next},  // 03
    {"NOP", ZeroPage, 3, Next},  // 04
    {"ORA", ZeroPage, 3, Next},  // 05
    {"ASL", ZeroPage, 5, Next},  // 06
    {"SLO", ZeroPage, 5, Next},  // 07
    {"PHP", Implied, 3, Next},  // 08
    {"ORA", Immediate, 2, Next},  // 09
    {"ASL", Accumulator, 2, Next},  // 0A
    {"ANC", Immediate, 2, Next},  // 0B
    {"NOP", Absolute, 4, Next},  // 0C
    {"ORA", Absolute, 4, Next},  // 0D
    {"ASL", Absolute, 6, Next},  // 0E
    {"SLO", Absolute, 6, Next},  // 0F
    {"BPL", Relative, 2, Branch},  // 10
    {"ORA", IndirectY, 5, Next},  // 11
    {"JAM", Implied, 0, End},  // 12
    {"SLO", IndirectY, 8, Next},  // 13
    {"NOP", ZeroPageX, 4, Next},  // 14
    {"ORA", ZeroPageX, 4, Next},  // 15
    {"ASL", ZeroPageX, 6, Next},  // 16
    {"SLO", ZeroPageX, 6, Next},  // 17
    {"CLC", Implied, 2, Next},  // 18
    {"ORA", AbsoluteY, 4, Next},  // 19
    {"NOP", Implied, 2, Next},  // 1A
    {"SLO", AbsoluteY, 7, Next},  // 1B
    {"NOP", AbsoluteX, 4, Next},  // 1C
    {"ORA", AbsoluteX, 4, Next},  // 1D
    {"ASL", AbsoluteX, 7, Next},  // 1E
    {"SLO", AbsoluteX, 7, Next},  // 1F
    {"JSR", Absolute, 6, Call},  // 20
    {"AND", IndirectX, 6, Next},  // 21
    {"JAM", Implied, 0, End},  // 22
    {"RLA", IndirectX, 8, Next},  // 23
    {"BIT", ZeroPage, 3, Next},  // 24
    {"AND", ZeroPage, 3, Next},  // 25
    {"ROL", ZeroPage, 5, Next},  // 26
    {"RLA", ZeroPage, 5, Next},  // 27
    {"PLP", Implied, 4, Next},  // 28
    {"AND", Immediate, 2, Next},  // 29
    {"ROL", Accumulator, 2, Next},  // 2A
    {"ANC", Immediate, 2, Next},  // 2B
    {"BIT", Absolute, 4, Next},  // 2C
    {"AND", Absolute, 4, Next},  // 2D
    {"ROL", Absolute, 6, Next},  // 2E
    {"RLA", Absolute, 6, Next},  // 2F
    {"BMI", Relative, 2, Branch},  // 30
    {"AND", IndirectY, 5, Next},  // 31
    {"JAM", Implied, 0, End},  // 32
    {"RLA", IndirectY, 8, Next},  // 33
    {"NOP", ZeroPageX, 4, Next},  // 34
    {"AND", ZeroPageX, 4, Next},  // 35
    {"ROL", ZeroPageX, 6, Next},  // 36
    {"RLA", ZeroPageX, 6, Next},  // 37
    {"SEC", Implied, 2, Next},  // 38
    {"AND", AbsoluteY, 4, Next},  // 39
    {"NOP", Implied, 2, Next},  // 3A
    {"RLA", AbsoluteY, 7, Next},  // 3B
    {"NOP", AbsoluteX, 4, Next},  // 3C
    {"AND", AbsoluteX, 4, Next},  // 3D
    {"ROL", AbsoluteX, 7, Next},  // 3E
    {"RLA", AbsoluteX, 7, Next},  // 3F
    {"RTI", Implied, 6, End},  // 40
    {"EOR", IndirectX, 6, Next},  // 41
    {"JAM", Implied, 0, End},  // 42
    {"SRE", IndirectX, 8, Next},  // 43
    {"NOP", ZeroPage, 3, Next},  // 44
    {"EOR", ZeroPage, 3, Next},  // 45
    {"LSR", ZeroPage, 5, Next},  // 46
    {"SRE", ZeroPage, 5, Next},  // 47
    {"PHA", Implied, 3, Next},  // 48
    {"EOR", Immediate, 2, Next},  // 49
    {"LSR", Accumulator, 2, Next},  // 4A
    {"ALR", Immediate, 2, Next},  // 4B
    {"JMP", Absolute, 3, Jump},  // 4C
    {"EOR", Absolute, 4, Next},  // 4D
    {"LSR", Absolute, 6, Next},  // 4E
    {"SRE", Absolute, 6, Next},  // 4F
    {"BVC", Relative, 2, Branch},  // 50
    {"EOR", IndirectY, 5, Next},  // 51
    {"JAM", Implied, 0, End},  // 52
    {"SRE", IndirectY, 8, Next},  // 53
    {"NOP", ZeroPageX, 4, Next},  // 54
    {"EOR", ZeroPageX, 4, Next},  // 55
    {"LSR", ZeroPageX, 6, Next},  // 56
    {"SRE", ZeroPageX, 6, Next},  // 57
    {"CLI", Implied, 2, Next},  // 58
    {"EOR", AbsoluteY, 4, Next},  // 59
    {"NOP", Implied, 2, Next},  // 5A
    {"SRE", AbsoluteY, 7, Next},  // 5B
    {"NOP", AbsoluteX, 4, Next},  // 5C
    {"EOR", AbsoluteX, 4, Next},  // 5D
    {"LSR", AbsoluteX, 7, Next},  // 5E
    {"SRE", AbsoluteX, 7, Next},  // 5F
    {"RTS", Implied, 6, End},  // 60
    {"ADC", IndirectX, 6, Next},  // 61
    {"JAM", Implied, 0, End},  // 62
    {"RRA", IndirectX, 8, Next},  // 63
    {"NOP", ZeroPage, 3, Next},  // 64
    {"ADC", ZeroPage, 3, Next},  // 65
    {"ROR", ZeroPage, 5, Next},  // 66
    {"RRA", ZeroPage, 5, Next},  // 67
    {"PLA", Implied, 4, Next},  // 68
    {"ADC", Immediate, 2, Next},  // 69
    {"ROR", Accumulator, 2, Next},  // 6A
    {"ARR", Immediate, 2, Next},  // 6B
    {"JMP", Indirect, 5, End},  // 6C
    {"ADC", Absolute, 4, Next},  // 6D
    {"ROR", Absolute, 6, Next},  // 6E
    {"RRA", Absolute, 6, Next},  // 6F
    {"BVS", Relative, 2, Branch},  // 70
    {"ADC", IndirectY, 5, Next},  // 71
    {"JAM", Implied, 0, End},  // 72
    {"RRA", IndirectY, 8, Next},  // 73
    {"NOP", ZeroPageX, 4, Next},  // 74
    {"ADC", ZeroPageX, 4, Next},  // 75
    {"ROR", ZeroPageX, 6, Next},  // 76
    {"RRA", ZeroPageX, 6, Next},  // 77
    {"SEI", Implied, 2, Next},  // 78
    {"ADC", AbsoluteY, 4, Next},  // 79
    {"NOP", Implied, 2, Next},  // 7A
    {"RRA", AbsoluteY, 7, Next},  // 7B
    {"NOP", AbsoluteX, 4, Next},  // 7C
    {"ADC", AbsoluteX, 4, Next},  // 7D
    {"ROR", AbsoluteX, 7, Next},  // 7E
    {"RRA", AbsoluteX, 7, Next},  // 7F
    {"NOP", Immediate, 2, Next},  // 80
    {"STA", IndirectX, 6, Next},  // 81
    {"NOP", Immediate, 2, Next},  // 82
    {"SAX", IndirectX, 6, Next},  // 83
    {"STY", ZeroPage, 3, Next},  // 84
    {"STA", ZeroPage, 3, Next},  // 85
    {"STX", ZeroPage, 3, Next},  // 86
    {"SAX", ZeroPage, 3, Next},  // 87
    {"DEY", Implied, 2, Next},  // 88
    {"NOP", Immediate, 2, Next},  // 89
    {"TXA", Implied, 2, Next},  // 8A
    {"ANE", Immediate, 2, Next},  // 8B
    {"STY", Absolute, 4, Next},  // 8C
    {"STA", Absolute, 4, Next},  // 8D
    {"STX", Absolute, 4, Next},  // 8E
    {"SAX", Absolute, 4, Next},  // 8F
    {"BCC", Relative, 2, Branch},  // 90
    {"STA", IndirectY, 6, Next},  // 91
    {"JAM", Implied, 0, End},  // 92
    {"SHA", IndirectY, 6, Next},  // 93
    {"STY", ZeroPageX, 4, Next},  // 94
    {"STA", ZeroPageX, 4, Next},  // 95
    {"STX", ZeroPageY, 4, Next},  // 96
    {"SAX", ZeroPageY, 4, Next},  // 97
    {"TYA", Implied, 2, Next},  // 98
    {"STA", AbsoluteY, 5, Next},  // 99
    {"TXS", Implied, 2, Next},  // 9A
    {"TAS", AbsoluteY, 5, Next},  // 9B
    {"SHY", AbsoluteX, 5, Next},  // 9C
    {"STA", AbsoluteX, 5, Next},  // 9D
    {"SHX", AbsoluteY, 5, Next},  // 9E
    {"SHA", AbsoluteY, 5, Next},  // 9F
    {"LDY", Immediate, 2, Next},  // A0
    {"LDA", IndirectX, 6, Next},  // A1
    {"LDX", Immediate, 2, Next},  // A2
    {"LAX", IndirectX, 6, Next},  // A3
    {"LDY", ZeroPage, 3, Next},  // A4
    {"LDA", ZeroPage, 3, Next},  // A5
    {"LDX", ZeroPage, 3, Next},  // A6
    {"LAX", ZeroPage, 3, Next},  // A7
    {"TAY", Implied, 2, Next},  // A8
    {"LDA", Immediate, 2, Next},  // A9
    {"TAX", Implied, 2, Next},  // AA
    {"LXA", Immediate, 2, Next},  // AB
    {"LDY", Absolute, 4, Next},  // AC
    {"LDA", Absolute, 4, Next},  // AD
    {"LDX", Absolute, 4, Next},  // AE
    {"LAX", Absolute, 4, Next},  // AF
    {"BCS", Relative, 2, Branch},  // B0
    {"LDA", IndirectY, 5, Next},  // B1
    {"JAM", Implied, 0, End},  // B2
    {"LAX", IndirectY, 5, Next},  // B3
    {"LDY", ZeroPageX, 4, Next},  // B4
    {"LDA", ZeroPageX, 4, Next},  // B5
    {"LDX", ZeroPageY, 4, Next},  // B6
    {"LAX", ZeroPageY, 4, Next},  // B7
    {"CLV", Implied, 2, Next},  // B8
    {"LDA", AbsoluteY, 4, Next},  // B9
    {"TSX", Implied, 2, Next},  // BA
    {"LAS", AbsoluteY, 4, Next},  // BB
    {"LDY", AbsoluteX, 4, Next},  // BC
    {"LDA", AbsoluteX, 4, Next},  // BD
    {"LDX", AbsoluteY, 4, Next},  // BE
    {"LAX", AbsoluteY, 4, Next},  // BF
    {"CPY", Immediate, 2, Next},  // C0
    {"CMP", IndirectX, 6, Next},  // C1
    {"NOP", Immediate, 2, Next},  // C2
    {"DCP", IndirectX, 8, Next},  // C3
    {"CPY", ZeroPage, 3, Next},  // C4
    {"CMP", ZeroPage, 3, Next},  // C5
    {"DEC", ZeroPage, 5, Next},  // C6
    {"DCP", ZeroPage, 5, Next},  // C7
    {"INY", Implied, 2, Next},  // C8
    {"CMP", Immediate, 2, Next},  // C9
    {"DEX", Implied, 2, Next},  // CA
    {"SBX", Immediate, 2, Next},  // CB
    {"CPY", Absolute, 4, Next},  // CC
    {"CMP", Absolute, 4, Next},  // CD
    {"DEC", Absolute, 6, Next},  // CE
    {"DCP", Absolute, 6, Next},  // CF
    {"BNE", Relative, 2, Branch},  // D0
    {"CMP", IndirectY, 5, Next},  // D1
    {"JAM", Implied, 0, End},  // D2
    {"DCP", IndirectY, 8, Next},  // D3
    {"NOP", ZeroPageX, 4, Next},  // D4
    {"CMP", ZeroPageX, 4, Next},  // D5
    {"DEC", ZeroPageX, 6, Next},  // D6
    {"DCP", ZeroPageX, 6, Next},  // D7
    {"CLD", Implied, 2, Next},  // D8
    {"CMP", AbsoluteY, 4, Next},  // D9
    {"NOP", Implied, 2, Next},  // DA
    {"DCP", AbsoluteY, 7, Next},  // DB
    {"NOP", AbsoluteX, 4, Next},  // DC
    {"CMP", AbsoluteX, 4, Next},  // DD
    {"DEC", AbsoluteX, 7, Next},  // DE
    {"DCP", AbsoluteX, 7, Next},  // DF
    {"CPX", Immediate, 2, Next},  // E0
    {"SBC", IndirectX, 6, Next},  // E1
    {"NOP", Immediate, 2, Next},  // E2
    {"ISC", IndirectX, 8, Next},  // E3
    {"CPX", ZeroPage, 3, Next},  // E4
    {"SBC", ZeroPage, 3, Next},  // E5
    {"INC", ZeroPage, 5, Next},  // E6
    {"ISC", ZeroPage, 5, Next},  // E7
    {"INX", Implied, 2, Next},  // E8
    {"SBC", Immediate, 2, Next},  // E9
    {"NOP", Implied, 2, Next},  // EA
    {"USBC", Immediate, 2, Next},  // EB
    {"CPX", Absolute, 4, Next},  // EC
    {"SBC", Absolute, 4, Next},  // ED
    {"INC", Absolute, 6, Next},  // EE
    {"ISC", Absolute, 6, Next},  // EF
    {"BEQ", Relative, 2, Branch},  // F0
    {"SBC", IndirectY, 5, Next},  // F1
    {"JAM", Implied, 0, End},  // F2
    {"ISC", IndirectY, 8, Next},  // F3
    {"NOP", ZeroPageX, 4, Next},  // F4
    {"SBC", ZeroPageX, 4, Next},  // F5
    {"INC", ZeroPageX, 6, Next},  // F6
    {"ISC", ZeroPageX, 6, Next},  // F7
    {"SED", Implied, 2, Next},  // F8
    {"SBC", AbsoluteY, 4, Next},  // F9
    {"NOP", Implied, 2, Next},  // FA
    {"ISC", AbsoluteY, 7, Next},  // FB
    {"NOP", AbsoluteX, 4, Next},  // FC
    {"SBC", AbsoluteX, 4, Next},  // FD
    {"INC", AbsoluteX, 7, Next},  // FE
    {"ISC", AbsoluteX, 7, Next},  // FF
}};
// clang-format on
}  // namespace opcodes

inline constexpr const std::array<tOpcodeInfo, 256>& OpcodeTable = opcodes::Table;

// The same, a column at a time, for the emulator's and the tracer's inner loops.
constexpr std::array<std::uint8_t, 256> CyclesOfEach() {
  std::array<std::uint8_t, 256> cycles{};
  for (std::size_t op = 0; op != cycles.size(); ++op) cycles[op] = OpcodeTable[op].Cycles;
  return cycles;
}
constexpr std::array<std::uint8_t, 256> LengthsOfEach() {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t op = 0; op != lengths.size(); ++op) lengths[op] = LengthOf(OpcodeTable[op].Mode);
  return lengths;
}
inline constexpr std::array<std::uint8_t, 256> CycleTable = CyclesOfEach();
inline constexpr std::array<std::uint8_t, 256> LengthTable = LengthsOfEach();

constexpr tFlow FlowOf(std::uint8_t op) { return OpcodeTable[op].Flow; }

// The opcodes that halt the CPU: x2 in the left half, and 92, B2, D2, F2.
inline constexpr bool IsJam(std::uint8_t op) { return OpcodeTable[op].Cycles == 0; }

}  // namespace emulator
