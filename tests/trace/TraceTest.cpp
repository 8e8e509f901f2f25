// Code maps of small programs whose code and data are known byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "emulator/FlatBus.h"
#include "trace/Instructions.h"
#include "trace/TraceBus.h"
#include "trace/TraceProgram.h"

namespace {

using trace::tCodePlace;

// A program file loaded at load.
std::vector<std::uint8_t> ProgramAt(std::uint16_t load, std::initializer_list<std::uint8_t> bytes) {
  std::vector<std::uint8_t> program(bytes.size() + 2);
  program[0] = static_cast<std::uint8_t>(load & 0xFF);
  program[1] = static_cast<std::uint8_t>(load >> 8);
  std::copy(bytes.begin(), bytes.end(), program.begin() + 2);
  return program;
}

// Every instruction that goes on to the next one is as long as the CPU
// takes it to be.
TEST(Instructions, LengthsAreTheCpusSteps) {
  for (unsigned op = 0; op < 256; ++op) {
    if (trace::FlowOf(static_cast<std::uint8_t>(op)) != trace::tFlow::Next) continue;
    emulator::testing::tFlatBus bus;
    bus.Ram[0x1000] = static_cast<std::uint8_t>(op);
    bus.Ram[0x1001] = 0x20, bus.Ram[0x1002] = 0x30;  // operands into plain RAM
    emulator::tCpu6510 cpu(bus);
    cpu.SetRegisters({.Pc = 0x1000, .Sp = 0xF0});
    cpu.Run(1);
    EXPECT_EQ(cpu.Registers().Pc - 0x1000, trace::LengthTable[op]) << "opcode " << op;
  }
}

// LDA #$20 / STA $FFFF: from its second byte, the bytes read JSR $FF8D.
// A routine that prints the text after its JSR returns past it. Data at
// the end holds 20 BA FF.
const std::vector<std::uint8_t> InlineText = ProgramAt(0x1000, {
    0xA9, 0x20,        // 1000 LDA #$20
    0x8D, 0xFF, 0xFF,  // 1002 STA $FFFF
    0x20, 0x0E, 0x10,  // 1005 JSR print
    0x48, 0x49, 0x00,  // 1008 "HI", 0
    0x4C, 0x0B, 0x10,  // 100B JMP *
    0x68,              // 100E print: PLA
    0x85, 0xFB,        //      STA $FB
    0x68,              //      PLA
    0x85, 0xFC,        //      STA $FC
    0xA0, 0x01,        //      LDY #1
    0xB1, 0xFB,        // 1016 LDA ($FB),Y
    0xF0, 0x03,        //      BEQ done
    0xC8,              //      INY
    0xD0, 0xF9,        //      BNE 1016
    0x98,              // 101D done: TYA
    0x18,              //      CLC
    0x65, 0xFB,        //      ADC $FB
    0x85, 0xFB,        //      STA $FB
    0x90, 0x02,        //      BCC +2
    0xE6, 0xFC,        // 1025 INC $FC
    0xA5, 0xFC,        // 1027 LDA $FC
    0x48,              //      PHA
    0xA5, 0xFB,        //      LDA $FB
    0x48,              //      PHA
    0x60,              //      RTS
    0x20, 0xBA, 0xFF,  // 102E data
});

tCodePlace At(const trace::tCodeMap& map, std::uint16_t address) { return map.PlaceOf(address); }

TEST(TraceProgram, RunAndStaticTraceTellCodeFromData) {
  const trace::tCodeMap map = trace::TraceProgram(InlineText, {{0x1000}}, {}).Map;
  struct tCase {
    std::uint16_t Address;
    tCodePlace Place;
  };
  for (const tCase& c : {tCase{0x1000, tCodePlace::Code}, {0x1001, tCodePlace::Operand}, {0x1002, tCodePlace::Code},
                         {0x1005, tCodePlace::Code}, {0x1008, tCodePlace::Unreached}, {0x100A, tCodePlace::Unreached},
                         {0x100B, tCodePlace::Code}, {0x100E, tCodePlace::Code}, {0x1025, tCodePlace::Code},
                         {0x1026, tCodePlace::Operand}, {0x102E, tCodePlace::Unreached}}) {
    EXPECT_EQ(At(map, c.Address), c.Place) << std::hex << c.Address;
  }
  EXPECT_EQ(map.PlaceOfOffset(0), tCodePlace::Unreached);  // the load address
  EXPECT_EQ(map.PlaceOfOffset(2), tCodePlace::Code);
}

// Without the run, the static rule "on after a JSR" takes the text for code.
TEST(TraceProgram, StaticTracingAloneGoesOnAfterEveryCall) {
  const trace::tCodeMap map = trace::TraceProgram(InlineText, {{0x1000}}, {.Cycles = 0}).Map;
  EXPECT_EQ(At(map, 0x1008), tCodePlace::Code);
  // INC $FC is reached by the branch not taken in the run.
  EXPECT_EQ(At(map, 0x1025), tCodePlace::Code);
  EXPECT_EQ(At(map, 0x102E), tCodePlace::Unreached);
}

// Code reached only by an RTS to pushed addresses, only through a jump
// indirect after a wait for a raster line, and an interrupt handler
// installed through $0314, which never runs.
TEST(TraceProgram, RunFindsWhatStaticTracingCannot) {
  const std::vector<std::uint8_t> program = ProgramAt(0x2000, {
      0xA9, 0x20,        // 2000 LDA #>(table-1)
      0x48,              //      PHA
      0xA9, 0x1F,        //      LDA #<(table-1)
      0x48,              //      PHA
      0x60,              //      RTS
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 2007 never run
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x78,              // 2020 table: SEI
      0xA9, 0x40,        //      LDA #<irq
      0x8D, 0x14, 0x03,  //      STA $0314
      0xA9, 0x20,        //      LDA #>irq
      0x8D, 0x15, 0x03,  //      STA $0315
      0xAD, 0x12, 0xD0,  // 202B LDA $D012
      0xC9, 0x80,        //      CMP #$80
      0xD0, 0xF9,        //      BNE 202B
      0xA9, 0x50,        //      LDA #<after
      0x85, 0xFB,        //      STA $FB
      0xA9, 0x20,        //      LDA #>after
      0x85, 0xFC,        //      STA $FC
      0x6C, 0xFB, 0x00,  //      JMP ($00FB)
      0x00, 0x00, 0x00,  // 203D
      0xEE, 0x20, 0xD0,  // 2040 irq: INC $D020
      0x4C, 0x31, 0xEA,  //      JMP $EA31
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x20, 0xE4, 0xFF,  // 2050 after: JSR GETIN
      0xAD, 0x01, 0xDC,  //      LDA $DC01
      0xC9, 0xFF,        //      CMP #$FF
      0xD0, 0x03,        //      BNE key
      0x4C, 0x50, 0x20,  // 205A JMP after
      0x20, 0xBA, 0xFF,  // 205D key: a key no one pressed
  });
  const trace::tCodeMap map = trace::TraceProgram(program, {{0x2000}}, {}).Map;
  EXPECT_EQ(At(map, 0x2020), tCodePlace::Code);  // through RTS
  EXPECT_EQ(At(map, 0x2040), tCodePlace::Code);  // through $0314
  EXPECT_EQ(At(map, 0x2043), tCodePlace::Code);
  EXPECT_EQ(At(map, 0x2050), tCodePlace::Code);  // after the raster wait
  EXPECT_EQ(At(map, 0x205A), tCodePlace::Code);
  EXPECT_EQ(At(map, 0x2007), tCodePlace::Unreached);
  // Static tracing follows the branch that no key takes.
  EXPECT_EQ(At(map, 0x205D), tCodePlace::Code);
  // Without the run none of it is found.
  const trace::tCodeMap alone = trace::TraceProgram(program, {{0x2000}}, {.Cycles = 0}).Map;
  EXPECT_EQ(At(alone, 0x2020), tCodePlace::Unreached);
  EXPECT_EQ(At(alone, 0x2050), tCodePlace::Unreached);
}

TEST(TraceProgram, EntriesOfBasicLinesAndCartridges) {
  // 10 SYS 2061
  const std::vector<std::uint8_t> basic = ProgramAt(0x0801, {0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00,
                                                             0x00, 0x00, 0x60});
  EXPECT_EQ(trace::EntriesOf(basic, false).Addresses, std::vector<std::uint16_t>{0x080D});
  EXPECT_TRUE(trace::EntriesOf(ProgramAt(0xC000, {0x60}), false).Addresses.empty());
  const std::vector<std::uint8_t> cartridge = ProgramAt(0x8000, {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30,
                                                                 0xEE, 0x20, 0xD0, 0x4C, 0x0C, 0x80});
  const trace::tEntries entries = trace::EntriesOf(cartridge, true);
  EXPECT_EQ(entries.Addresses, (std::vector<std::uint16_t>{0x8009, 0x800C}));
  EXPECT_TRUE(entries.Cartridge);
  EXPECT_TRUE(trace::EntriesOf(ProgramAt(0x8000, {0x09, 0x80, 0x0C, 0x80}), true).Addresses.empty());
  const trace::tCodeMap map = trace::TraceProgram(cartridge, entries, {}).Map;
  EXPECT_EQ(At(map, 0x8009), tCodePlace::Code);
  EXPECT_EQ(At(map, 0x8004), tCodePlace::Unreached);
  // No entry: nothing is traced.
  EXPECT_FALSE(trace::TraceProgram(ProgramAt(0xC000, {0x60}), {}, {}).Map.Traced());
  EXPECT_EQ(trace::tCodeMap().PlaceOfOffset(5), tCodePlace::NotTraced);
}

// A program that only waits ends its run long before the budget; one that
// jumps across all memory ends within it.
TEST(TraceProgram, RunsEndWithinTheBudget) {
  const std::vector<std::uint8_t> spin = ProgramAt(0x1000, {0xAD, 0x12, 0xD0, 0x4C, 0x00, 0x10});
  const trace::tTrace waits = trace::TraceProgram(spin, {{0x1000}}, {.Cycles = 1'000'000'000});
  EXPECT_EQ(At(waits.Map, 0x1003), tCodePlace::Code);
  EXPECT_LT(waits.Cycles, 2 * trace::tTraceBus::IdleCycles);
  // Every instruction new, each after the last: JMP to the next, across
  // 60 KiB; the budget ends it.
  std::vector<std::uint8_t> jumps = {0x00, 0x10};
  for (unsigned at = 0x1000; at + 3 <= 0xFFF0; at += 3) {
    jumps.insert(jumps.end(), {0x4C, static_cast<std::uint8_t>((at + 3) & 0xFF), static_cast<std::uint8_t>((at + 3) >> 8)});
  }
  const trace::tTrace far = trace::TraceProgram(jumps, {{0x1000}}, {.Cycles = 30'000, .Budget = 30'000});
  EXPECT_GE(far.Cycles, 30'000u);
  EXPECT_LT(far.Cycles, 30'010u);
  EXPECT_TRUE(far.BudgetSpent);  // nothing left for static tracing
}

// Static tracing pays for each instruction it visits; where the budget
// ends it, what it did not reach is not traced, not unreached.
TEST(TraceProgram, StaticTracingEndsWithinTheBudget) {
  std::vector<std::uint8_t> sled = {0x00, 0x10};
  sled.insert(sled.end(), 1000, 0xEA);  // NOP, two cycles each
  sled.push_back(0x60);
  const trace::tTrace whole = trace::TraceProgram(sled, {{0x1000}}, {.Cycles = 0});
  EXPECT_EQ(whole.Cycles, 2000u + 6u);
  EXPECT_FALSE(whole.BudgetSpent);
  EXPECT_EQ(At(whole.Map, 0x13E8), tCodePlace::Code);

  const trace::tTrace cut = trace::TraceProgram(sled, {{0x1000}}, {.Cycles = 0, .Budget = 201});
  EXPECT_EQ(cut.Cycles, 200u);
  EXPECT_TRUE(cut.BudgetSpent);
  EXPECT_EQ(At(cut.Map, 0x1063), tCodePlace::Code);
  EXPECT_EQ(At(cut.Map, 0x1064), tCodePlace::NotTraced);
  EXPECT_EQ(At(cut.Map, 0x13E8), tCodePlace::NotTraced);
  EXPECT_EQ(cut.Map.CodeBytes(), 100u);

  const trace::tTrace none = trace::TraceProgram(sled, {{0x1000}}, {.Cycles = 0, .Budget = 0});
  EXPECT_TRUE(none.BudgetSpent);
  EXPECT_FALSE(none.Map.Traced());
  EXPECT_LE(whole.Cycles, trace::MostStaticCycles);
}

}  // namespace
