// The scan core keeps its own twelve opcodes; they are the opcode table's
// JMP and JSR absolute and its zero-page and absolute STA, STX, STY, INC
// and DEC, and no others are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "checker/DecodeTable.h"
#include "checker/ReferenceTables.h"
#include "emulator/Opcodes.h"

namespace {

using emulator::OpcodeTable;
using emulator::tMode;

TEST(OpcodeTable, HoldsTheScanCoresDecodeTable) {
  for (const checker::tOpcode& decoded : checker::DecodeTable) {
    const emulator::tOpcodeInfo& info = OpcodeTable[decoded.Opcode];
    EXPECT_EQ(info.Mnemonic, checker::Mnemonics[decoded.InstrKind]) << int{decoded.Opcode};
    EXPECT_EQ(info.Mode, decoded.Lookup == checker::tLookup::ZeroPage ? tMode::ZeroPage : tMode::Absolute)
        << int{decoded.Opcode};
  }
  constexpr std::string_view checked[] = {"JMP", "JSR", "STA", "STX", "STY", "INC", "DEC"};
  for (unsigned op = 0; op < 256; ++op) {
    const emulator::tOpcodeInfo& info = OpcodeTable[op];
    const bool wanted = std::find(std::begin(checked), std::end(checked), info.Mnemonic) != std::end(checked) &&
                        (info.Mode == tMode::Absolute || (info.Mode == tMode::ZeroPage && info.Mnemonic[0] != 'J'));
    const bool decoded = std::any_of(std::begin(checker::DecodeTable), std::end(checker::DecodeTable),
                                     [&](const checker::tOpcode& d) { return d.Opcode == op; });
    EXPECT_EQ(decoded, wanted) << op;
  }
}

// Lengths follow the modes, and the cycles are the NMOS 6510's for the
// opcodes whose timing every emulator agrees on.
TEST(OpcodeTable, LengthsCyclesAndFlow) {
  const struct {
    std::uint8_t Op;
    std::uint8_t Length, Cycles;
    emulator::tFlow Flow;
  } cases[] = {
      {0x00, 1, 7, emulator::tFlow::End},    {0x20, 3, 6, emulator::tFlow::Call},   {0x4C, 3, 3, emulator::tFlow::Jump},
      {0x6C, 3, 5, emulator::tFlow::End},    {0xD0, 2, 2, emulator::tFlow::Branch}, {0xB1, 2, 5, emulator::tFlow::Next},
      {0x9D, 3, 5, emulator::tFlow::Next},   {0x02, 1, 0, emulator::tFlow::End},    {0xEA, 1, 2, emulator::tFlow::Next},
      {0x0C, 3, 4, emulator::tFlow::Next},   {0xA3, 2, 6, emulator::tFlow::Next},   {0x60, 1, 6, emulator::tFlow::End},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(emulator::LengthTable[c.Op], c.Length) << int{c.Op};
    EXPECT_EQ(emulator::CycleTable[c.Op], c.Cycles) << int{c.Op};
    EXPECT_EQ(emulator::FlowOf(c.Op), c.Flow) << int{c.Op};
  }
  EXPECT_EQ(std::count_if(OpcodeTable.begin(), OpcodeTable.end(), [](const auto& i) { return i.Mnemonic == "JAM"; }), 12);
}

}  // namespace
