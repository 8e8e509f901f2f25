/*
 * Sets a CPU core running on a flat 64 KiB memory and compares its registers, flags, memory, cycle
 * counts and stop reason with known values. Each test fills Ram first, builds a tCpu6510 over that
 * bus, gives it a start address and stack pointer, and calls Run with a budget. Results are then
 * read back from the CPU and from Ram, which the CPU changes through the bus. A budget of 1 stands
 * for a single instruction, and larger budgets let whole programs run until they loop or the
 * budget ends.
 */
#include "emulator/Cpu6510.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

#include "emulator/FlatBus.h"

namespace emulator {
namespace {

using testing::tFlatBus;

// The 16-bit address wraps from $FFFF to $0000, so the index stays inside Ram. Bytes go straight
// into the array and leave ChangeCount as it was.
void Poke(tFlatBus& bus, std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) bus.Ram[at++] = b;
}

#ifndef KAVRO_SHARED_DIR
// The build may define this as another string literal; it must be a literal because it is joined
// to the path by adjacency. The fallback is relative to the directory the test is started in.
#define KAVRO_SHARED_DIR "../shared"
#endif

// The functional test of every documented opcode, mode and flag, decimal
// mode included: it ends in a jump to itself, at $3469 when all passed.
TEST(Cpu6510, PassesTheFunctionalTest) {
  std::ifstream in(KAVRO_SHARED_DIR "/fixtures/6502-functional-test/6502_functional_test.bin", std::ios::binary);
  if (!in) GTEST_SKIP() << "the functional test image is not beside the project";
  const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
  // Must stop the test here: the copy below indexes Ram by the image's size and would run past its
  // end on a longer file.
  ASSERT_EQ(image.size(), 65536u);
  auto bus = std::make_unique<tFlatBus>();
  for (std::size_t i = 0; i < image.size(); ++i) bus->Ram[i] = static_cast<std::uint8_t>(image[i]);
  tCpu6510 cpu(*bus);
  // Execution starts at $0400 directly, without going through the reset vector.
  cpu.SetRegisters({.Pc = 0x0400, .Sp = 0xFF});
  // A failed check in the image also jumps to itself, so Loop alone proves nothing; the address
  // where it stopped tells success from failure.
  EXPECT_EQ(cpu.Run(200'000'000), tStop::Loop);
  EXPECT_EQ(cpu.StopPc(), 0x3469) << "failed at the test that loops here";
  // The cast matches %llu on platforms where a 64-bit count is an unsigned long.
  std::printf("functional test: %llu cycles\n", static_cast<unsigned long long>(cpu.Cycles()));
}

// Rows are filled by position, so a change in the order of these fields silently shifts the
// expected values. Y can be set through Before but is not compared afterwards.
struct tCase {
  const char* What;
  std::vector<std::uint8_t> Code;  // at $1000
  tRegisters Before;
  // Rows whose instruction touches no memory use $0010 with 0 before and after, which shows that
  // nothing was stored there.
  std::uint16_t Address;  // a byte of memory the case sets and checks
  std::uint8_t MemoryBefore, MemoryAfter;
  std::uint8_t A, X, Sp, P;  // after; P without B and the unused bit
};

// Names the case: the default printer would dump its bytes, padding too.
void PrintTo(const tCase& c, std::ostream* out) { *out << c.What; }

class Cpu6510Cases : public ::testing::TestWithParam<tCase> {};

// One instruction at $1000; registers, flags and the byte it touches.
TEST_P(Cpu6510Cases, GivesTheC64sResult) {
  const tCase& c = GetParam();
  auto bus = std::make_unique<tFlatBus>();
  for (std::size_t i = 0; i < c.Code.size(); ++i) bus->Ram[0x1000 + i] = c.Code[i];
  // Written after the code and before the pointer, so Address must avoid the row's own code bytes
  // as well as $00F0 and $00F1.
  bus->Ram[c.Address] = c.MemoryBefore;
  bus->Ram[0x00F0] = 0x00, bus->Ram[0x00F1] = 0x20;  // a pointer to $2000
  tCpu6510 cpu(*bus);
  tRegisters before = c.Before;
  before.Pc = 0x1000;
  cpu.SetRegisters(before);
  // One instruction runs to its end, however many cycles it takes.
  cpu.Run(1);
  const tRegisters after = cpu.Registers();
  // The next instruction is expected right behind the code, so a row cannot hold a jump or a taken
  // branch.
  EXPECT_EQ(after.Pc, 0x1000 + c.Code.size()) << c.What;
  EXPECT_EQ(bus->Ram[c.Address], c.MemoryAfter) << c.What;
  EXPECT_EQ(after.A, c.A) << c.What;
  EXPECT_EQ(after.X, c.X) << c.What;
  EXPECT_EQ(after.Sp, c.Sp) << c.What;
  // $CF clears bits 4 and 5, the two that the expected P leaves out.
  EXPECT_EQ(after.P & 0xCF, c.P) << c.What;
}

// Being constant, a combination such as Z | C, which is an int, may initialize a one-byte member
// in braces without a narrowing error.
constexpr std::uint8_t C = flag::C, Z = flag::Z, D = flag::D, V = flag::V, N = flag::N;

// RRA rotates $02 with carry into $81, then adds it to $10 for $91. ARR with carry takes $FF & $40
// = $40 and rotates it to $A0; bit 6 is now clear, so is C, and bits 6 and 5 differ, which sets V.
// SHA across a page stores $FF & $30 & ($30 + 1) = $30, and that value also replaces the high byte
// of the target, so the byte lands at $3000 and not at $3100.
INSTANTIATE_TEST_SUITE_P(
    Undocumented, Cpu6510Cases,
    ::testing::Values(
        tCase{"LAX zp", {0xA7, 0x10}, {.Sp = 0xFF}, 0x10, 0x80, 0x80, 0x80, 0x80, 0xFF, N},
        tCase{"SAX abs", {0x8F, 0x00, 0x30}, {.A = 0xF0, .X = 0x3C, .Sp = 0xFF}, 0x3000, 0, 0x30, 0xF0, 0x3C, 0xFF, 0},
        tCase{"DCP zp", {0xC7, 0x10}, {.A = 0x10, .Sp = 0xFF}, 0x10, 0x11, 0x10, 0x10, 0, 0xFF, Z | C},
        tCase{"ISC zp", {0xE7, 0x10}, {.A = 0x20, .Sp = 0xFF, .P = C}, 0x10, 0x0F, 0x10, 0x10, 0, 0xFF, C},
        tCase{"SLO zp", {0x07, 0x10}, {.A = 0x01, .Sp = 0xFF}, 0x10, 0x81, 0x02, 0x03, 0, 0xFF, C},
        tCase{"RLA zp", {0x27, 0x10}, {.A = 0xFF, .Sp = 0xFF, .P = C}, 0x10, 0x81, 0x03, 0x03, 0, 0xFF, C},
        tCase{"SRE zp", {0x47, 0x10}, {.A = 0xFF, .Sp = 0xFF}, 0x10, 0x03, 0x01, 0xFE, 0, 0xFF, N | C},
        tCase{"RRA zp", {0x67, 0x10}, {.A = 0x10, .Sp = 0xFF, .P = C}, 0x10, 0x02, 0x81, 0x91, 0, 0xFF, N},
        tCase{"SLO (zp),y", {0x13, 0xF0}, {.A = 0, .Y = 5, .Sp = 0xFF}, 0x2005, 0x40, 0x80, 0x80, 0, 0xFF, N},
        tCase{"ANC #", {0x0B, 0x80}, {.A = 0xFF, .Sp = 0xFF}, 0x10, 0, 0, 0x80, 0, 0xFF, N | C},
        tCase{"ALR #", {0x4B, 0x03}, {.A = 0xFF, .Sp = 0xFF}, 0x10, 0, 0, 0x01, 0, 0xFF, C},
        tCase{"ARR #", {0x6B, 0xC0}, {.A = 0xFF, .Sp = 0xFF}, 0x10, 0, 0, 0x60, 0, 0xFF, C},
        tCase{"ARR # with carry", {0x6B, 0x40}, {.A = 0xFF, .Sp = 0xFF, .P = C}, 0x10, 0, 0, 0xA0, 0, 0xFF, N | V},
        tCase{"SBX #", {0xCB, 0x01}, {.A = 0x0F, .X = 0xF3, .Sp = 0xFF}, 0x10, 0, 0, 0x0F, 0x02, 0xFF, C},
        tCase{"SBX # borrows", {0xCB, 0x05}, {.A = 0x0F, .X = 0xF3, .Sp = 0xFF}, 0x10, 0, 0, 0x0F, 0xFE, 0xFF, N},
        tCase{"LAS abs,y", {0xBB, 0x00, 0x30}, {.Sp = 0x3F}, 0x3000, 0xF0, 0xF0, 0x30, 0x30, 0x30, 0},
        tCase{"ANE #", {0x8B, 0xFF}, {.A = 0x00, .X = 0xFF, .Sp = 0xFF}, 0x10, 0, 0, 0xEE, 0xFF, 0xFF, N},
        tCase{"LXA #", {0xAB, 0x0F}, {.A = 0x00, .Sp = 0xFF}, 0x10, 0, 0, 0x0E, 0x0E, 0xFF, 0},
        tCase{"SHX abs,y", {0x9E, 0x00, 0x30}, {.X = 0xFF, .Sp = 0xFF}, 0x3000, 0, 0x31, 0, 0xFF, 0xFF, 0},
        tCase{"SHY abs,x", {0x9C, 0x00, 0x30}, {.X = 1, .Y = 0xFF, .Sp = 0xFF}, 0x3001, 0, 0x31, 0, 1, 0xFF, 0},
        tCase{"SHA abs,y", {0x9F, 0x00, 0x30}, {.A = 0xFF, .X = 0x0F, .Sp = 0xFF}, 0x3000, 0, 0x01, 0xFF, 0x0F, 0xFF, 0},
        tCase{"SHA abs,y across a page", {0x9F, 0xFF, 0x30}, {.A = 0xFF, .X = 0x30, .Y = 1, .Sp = 0xFF}, 0x3000,
              0, 0x30, 0xFF, 0x30, 0xFF, 0},
        tCase{"TAS abs,y", {0x9B, 0x00, 0x30}, {.A = 0xFF, .X = 0x0F, .Sp = 0xFF}, 0x3000, 0, 0x01, 0xFF, 0x0F, 0x0F, 0},
        tCase{"SBC # undocumented", {0xEB, 0x01}, {.A = 0x10, .Sp = 0xFF, .P = C}, 0x10, 0, 0, 0x0F, 0, 0xFF, C},
        tCase{"NOP abs,x reads only", {0x1C, 0x00, 0x30}, {.Sp = 0xFF}, 0x3000, 0x55, 0x55, 0, 0, 0xFF, 0},
        tCase{"NOP #", {0x80, 0x55}, {.Sp = 0xFF}, 0x10, 0, 0, 0, 0, 0xFF, 0}));

// NMOS decimal mode: the results and its odd flags (Z of the binary sum,
// N and V after the low digit's adjustment; SBC's flags all binary).
INSTANTIATE_TEST_SUITE_P(
    Decimal, Cpu6510Cases,
    ::testing::Values(
        tCase{"09+01", {0x69, 0x01}, {.A = 0x09, .Sp = 0xFF, .P = D}, 0x10, 0, 0, 0x10, 0, 0xFF, D},
        tCase{"99+01", {0x69, 0x01}, {.A = 0x99, .Sp = 0xFF, .P = D}, 0x10, 0, 0, 0x00, 0, 0xFF, D | N | C},
        tCase{"79+00+C", {0x69, 0x00}, {.A = 0x79, .Sp = 0xFF, .P = D | C}, 0x10, 0, 0, 0x80, 0, 0xFF, D | N | V},
        tCase{"00-01", {0xE9, 0x01}, {.A = 0x00, .Sp = 0xFF, .P = D | C}, 0x10, 0, 0, 0x99, 0, 0xFF, D | N},
        tCase{"10-01 without carry", {0xE9, 0x01}, {.A = 0x10, .Sp = 0xFF, .P = D}, 0x10, 0, 0, 0x08, 0, 0xFF, D | C},
        tCase{"ISC in decimal", {0xE7, 0x10}, {.A = 0x20, .Sp = 0xFF, .P = D | C}, 0x10, 0x08, 0x09, 0x11, 0, 0xFF,
              D | C}));

TEST(Cpu6510, JamsOnExactlyTheTwelveJamOpcodes) {
  for (unsigned op = 0; op < 256; ++op) {
    // A new bus for each opcode, so that one that stores to memory cannot disturb the next.
    auto bus = std::make_unique<tFlatBus>();
    bus->Ram[0x1000] = static_cast<std::uint8_t>(op);
    bus->Ram[0xFFFE] = 0x00, bus->Ram[0xFFFF] = 0x20;  // BRK goes somewhere harmless
    tCpu6510 cpu(*bus);
    cpu.SetRegisters({.Pc = 0x1000, .Sp = 0xFF});
    const tStop stop = cpu.Run(1);
    // Low digit 2 gives eight opcodes from $02 to $72 and four more in the upper half. $82, $A2,
    // $C2 and $E2 share that digit but must run on.
    const bool jam = (op & 0x0F) == 0x02 && (op < 0x80 || op == 0x92 || op == 0xB2 || op == 0xD2 || op == 0xF2);
    EXPECT_EQ(stop == tStop::Jam, jam) << "opcode " << op;
    if (jam) {
      // A jam leaves Pc on the opcode itself, not behind it.
      EXPECT_EQ(cpu.Registers().Pc, 0x1000) << "opcode " << op;
    }
  }
}

TEST(Cpu6510, CountsCyclesAsTheNmosPartDoes) {
  struct tTiming {
    std::vector<std::uint8_t> Code;
    std::uint8_t X;
    std::uint64_t Cycles;
  };
  for (const tTiming& t : std::initializer_list<tTiming>{
           {{0xBD, 0x00, 0x30}, 0x10, 4},   // LDA abs,x in the page
           {{0xBD, 0xF8, 0x30}, 0x10, 5},   // across a page
           {{0x9D, 0xF8, 0x30}, 0x10, 5},   // STA abs,x always 5
           {{0xD0, 0x02}, 0, 3},            // BNE taken (X = 0 leaves Z clear here)
           {{0xD0, 0x7F}, 0, 4},            // taken across a page
           {{0x20, 0x00, 0x20}, 0, 6},      // JSR
           {{0x1E, 0x00, 0x30}, 0, 7},      // ASL abs,x
           {{0xDB, 0x00, 0x30}, 0, 7},      // DCP abs,y
       }) {
    auto bus = std::make_unique<tFlatBus>();
    // Code sits at $1080 so that both branches have a known page: $1082 + $02 stays in $10xx,
    // while $1082 + $7F = $1101 crosses.
    for (std::size_t i = 0; i < t.Code.size(); ++i) bus->Ram[0x1000 + 0x80 + i] = t.Code[i];
    tCpu6510 cpu(*bus);
    cpu.SetRegisters({.Pc = 0x1080, .X = t.X, .Sp = 0xFF, .P = 0});
    cpu.Run(1);
    EXPECT_EQ(cpu.Cycles(), t.Cycles) << "opcode " << int{t.Code[0]};
  }
}

TEST(Cpu6510, StopsALoopThatChangesNothing) {
  auto bus = std::make_unique<tFlatBus>();
  // LDA $D012 / BNE back: nothing here changes memory, so it never ends.
  Poke(*bus, 0x1000, {0xAD, 0x12, 0xD0, 0xD0, 0xFB});
  // Any value but zero keeps the branch taken. Its offset $FB is -5, from $1005 back to $1000.
  bus->Ram[0xD012] = 1;
  tCpu6510 cpu(*bus);
  cpu.SetRegisters({.Pc = 0x1000, .Sp = 0xFF});
  EXPECT_EQ(cpu.Run(1'000'000), tStop::Loop);
  // One round costs 4 + 3 = 7 cycles, so the loop has to be noticed within about 142 rounds, far
  // below the budget.
  EXPECT_LT(cpu.Cycles(), 1000u);

  // A counter in memory changes it every time round: only the budget ends it.
  auto counting = std::make_unique<tFlatBus>();
  // INC $3000 and JMP $1000. The byte returns to its old value after 256 rounds, but the bus
  // counts each write that alters a byte, so its change count keeps growing and no round looks
  // idle.
  Poke(*counting, 0x1000, {0xEE, 0x00, 0x30, 0x4C, 0x00, 0x10});
  tCpu6510 other(*counting);
  other.SetRegisters({.Pc = 0x1000, .Sp = 0xFF});
  EXPECT_EQ(other.Run(100'000), tStop::Budget);
}

}  // namespace
}  // namespace emulator
