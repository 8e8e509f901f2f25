#include "unpack/Unpack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/C64.h"
#include "unpack/BasicStub.h"

namespace unpack {
namespace {

using tBytes = std::vector<std::uint8_t>;

// "10 SYS2061" and then code from $080D, as a program file.
tBytes Program(std::initializer_list<tBytes> pieces) {
  tBytes file = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00};
  for (const tBytes& piece : pieces) file.insert(file.end(), piece.begin(), piece.end());
  return file;
}

// A decruncher in miniature, running at `at`: copies the payload that
// follows it to `to` and jumps there.
tBytes Copier(unsigned at, unsigned to, const tBytes& payload) {
  const auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8); };
  const unsigned from = at + 16;
  tBytes code = {0xA2, 0x00,                                       // LDX #0
                 0xBD, lo(from), hi(from),                         // LDA from,X
                 0x9D, lo(to), hi(to),                             // STA to,X
                 0xE8,                                             // INX
                 0xE0, static_cast<std::uint8_t>(payload.size()),  // CPX #size
                 0xD0, 0xF5,                                       // BNE
                 0x4C, lo(to), hi(to)};                            // JMP to
  code.insert(code.end(), payload.begin(), payload.end());
  return code;
}

// A program in stages: each copies the next to the next address and
// hands over to it; the last one is program.
tBytes Packed(std::initializer_list<unsigned> stages, const tBytes& program) {
  tBytes inner = program;
  const std::vector<unsigned> at(stages);
  for (std::size_t i = at.size(); i-- > 1;) inner = Copier(at[i - 1], at[i], inner);
  return Program({Copier(0x080D, at.front(), inner)});
}

std::string Hex(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", address);
  return text;
}

struct tNotPacked {
  const char* What;
  tBytes Code;
  std::string Note;
};

// Names the case: the default printer would dump its bytes, padding too.
void PrintTo(const tNotPacked& c, std::ostream* out) { *out << c.What; }

class NotPacked : public ::testing::TestWithParam<tNotPacked> {};

// A plain program runs as itself; the run ends soon, and says why.
TEST_P(NotPacked, SaysWhy) {
  const tUnpackResult result = Unpack(Program({GetParam().Code}), 2'000'000);
  EXPECT_TRUE(result.Ran);
  EXPECT_FALSE(result.Unpacked);
  EXPECT_EQ(result.Note, GetParam().Note);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, NotPacked,
    ::testing::Values(
        tNotPacked{"KERNAL call", {0xEA, 0x20, 0xD2, 0xFF}, "not packed: called the KERNAL at $080E"},
        tNotPacked{"keyboard", {0xAD, 0x01, 0xDC}, "not packed: read the keyboard"},
        tNotPacked{"keyboard through a mirror", {0xAD, 0x11, 0xDC}, "not packed: read the keyboard"},
        tNotPacked{"joystick", {0xAD, 0x00, 0xDC}, "not packed: read the joystick"},
        tNotPacked{"raster", {0xEA, 0xAD, 0x12, 0xD0}, "not packed: polled the raster at $080E"},
        tNotPacked{"writing the raster is no poll", {0x8D, 0x12, 0xD0, 0x02}, "not packed: JAM at $0810"},
        tNotPacked{"all RAM: $DC01 is memory", {0xA9, 0x34, 0x85, 0x01, 0xAD, 0x01, 0xDC, 0x12}, "not packed: JAM at $0814"},
        tNotPacked{"waits for ever", {0x4C, 0x0D, 0x08}, "not packed: looped without writing at $080D"},
        tNotPacked{"waits on a timer", {0xAD, 0x0D, 0xDD, 0xF0, 0xFB}, "not packed: looped without writing at $0810"},
        tNotPacked{"counts for ever", {0xEE, 0x00, 0xC0, 0x4C, 0x0D, 0x08}, "2000000 cycles without a hand-over"},
        tNotPacked{"returns to BASIC", {0x60}, "not packed: returned to BASIC at $080D"},
        tNotPacked{"BRK", {0xEA, 0x00}, "not packed: BRK at $080E"},
        tNotPacked{"calls BASIC", {0x20, 0x1E, 0xAB}, "not packed: called BASIC at $080D"},
        tNotPacked{"resets", {0x4C, 0xE2, 0xFC}, "not packed: jumped into the KERNAL at $080D"},
        // Modifies itself: writes an RTS and calls it; calls are no hand-over.
        tNotPacked{"modifies itself", {0xA9, 0x60, 0x8D, 0x00, 0x20, 0x20, 0x00, 0x20, 0xAD, 0x01, 0xDC},
                   "not packed: read the keyboard"},
        // Fills all memory from $0900 up, then goes on with its own code.
        tNotPacked{"writes all of memory",
                   {0xA9, 0x09, 0x85, 0xFC, 0xA0, 0x00, 0x84, 0xFB, 0xA9, 0x4C,  // ($FB) = $0900, A = JMP
                    0x91, 0xFB, 0xC8, 0xD0, 0xFB, 0xE6, 0xFC, 0xD0, 0xF7,        // fill to $FFFF
                    0xAD, 0x01, 0xDC},                                            // read the keyboard
                   "not packed: read the keyboard"}));

// The state RUN leaves a C64 in when it reaches the SYS: each check skips a
// JAM when it holds, and at the end a KERNAL call tells that all did.
TEST(Unpack, StartsFromTheStateRunLeaves) {
  tBytes code;
  const auto expect = [&](tBytes load, std::uint8_t value) {
    code.insert(code.end(), load.begin(), load.end());
    code.insert(code.end(), {0xC9, value, 0xF0, 0x01, 0x02});  // CMP #value, BEQ past the JAM
  };
  expect({0xA5, 0x00}, 0x2F);
  expect({0xA5, 0x01}, 0x37);
  expect({0xA5, 0x2B}, 0x01);
  expect({0xA5, 0x2C}, 0x08);
  const std::size_t endAt = code.size() + 3;  // the CMP's value below, patched once the size is known
  expect({0xA5, 0x2D}, 0x00);
  expect({0xA5, 0x2E}, 0x08);
  expect({0xAD, 0x14, 0x03}, 0x31);  // IRQ vector $EA31
  expect({0xAD, 0x15, 0x03}, 0xEA);
  expect({0xAD, 0x26, 0x03}, 0xCA);  // CHROUT vector $F1CA
  expect({0xAD, 0x33, 0x03}, 0xF5);  // SAVE vector $F5ED
  expect({0xBA, 0x8A}, 0xF6);        // the stack pointer
  expect({0xAD, 0xF8, 0x01}, 0xE1);  // returning into BASIC's SYS at $E147
  expect({0xAD, 0xF7, 0x01}, 0x46);
  expect({0x98}, 0x00);  // Y
  code.insert(code.end(), {0x20, 0xD2, 0xFF});
  const tBytes file = Program({code});
  code[endAt] = static_cast<std::uint8_t>((0x0801 + file.size() - 2) & 0xFF);
  EXPECT_EQ(Unpack(Program({code})).Note, "not packed: called the KERNAL at " + Hex(0x080D + unsigned(code.size()) - 3));
}

TEST(Unpack, TakesWhatTheDecruncherHandsOverTo) {
  const tBytes payload = {0x20, 0xB1, 0xFF, 0x8D, 0x26, 0x03, 0x20, 0xBA, 0xFF, 0x60};  // LISTEN, CHROUT vector, SETLFS
  const tUnpackResult result = Unpack(Packed({0x2000}, payload));
  ASSERT_TRUE(result.Unpacked);
  EXPECT_EQ(result.Unpacked->Load, 0x2000);
  EXPECT_EQ(result.Unpacked->Start, 0x2000);
  EXPECT_EQ(result.Unpacked->Stages, 1u);
  tBytes file = {0x00, 0x20};
  file.insert(file.end(), payload.begin(), payload.end());
  EXPECT_EQ(result.Unpacked->Program, file);
  EXPECT_GT(result.Unpacked->Cycles, 0u);
  EXPECT_EQ(result.Note, "");
}

TEST(Unpack, FollowsStagesUpToFour) {
  const tBytes program = {0xEA, 0x20, 0xB1, 0xFF};
  const tUnpackResult four = Unpack(Packed({0x2000, 0x3000, 0x4000, 0x5000}, program));
  ASSERT_TRUE(four.Unpacked);
  EXPECT_EQ(four.Unpacked->Stages, 4u);
  EXPECT_EQ(four.Unpacked->Load, 0x5000);
  EXPECT_EQ(four.Unpacked->Program.size(), 2 + program.size());

  // A fifth stage is not followed: the fourth hand-over gives the program.
  const tUnpackResult five = Unpack(Packed({0x2000, 0x3000, 0x4000, 0x5000, 0x6000}, program));
  ASSERT_TRUE(five.Unpacked);
  EXPECT_EQ(five.Unpacked->Stages, 4u);
  EXPECT_EQ(five.Unpacked->Load, 0x5000);
  EXPECT_EQ(five.Unpacked->Program.size(), 2 + 16 + program.size());
}

// Jumps into zero page, the stack or the system area are a decruncher
// moving there, never a hand-over.
TEST(Unpack, MovingBelowTheProgramAreaIsNoHandOver) {
  const tUnpackResult result = Unpack(Packed({0x0200}, {0x20, 0xB1, 0xFF}));
  EXPECT_FALSE(result.Unpacked);
  EXPECT_EQ(result.Note, "not packed: called the KERNAL at $0200");
}

// A decruncher that first moves its packed data up (one loop) and then
// writes the program just below it (another): the data's tail it did not
// overwrite is not part of the program.
TEST(Unpack, LeavesOutWhatTheDecruncherKeptBesideTheProgram) {
  const tBytes code = {
      0xA2, 0x10, 0x8A, 0x9D, 0xFF, 0x4F, 0xCA, 0xD0, 0xF9,  // $5000-$500F: the "moved data"
      0xA2, 0x10, 0xA9, 0xEA, 0x9D, 0xEF, 0x4F, 0xCA, 0xD0, 0xF8,  // $4FF0-$4FFF: the program, NOPs,
      0xA9, 0x60, 0x8D, 0xFF, 0x4F,                        // its last byte an RTS, by a third store
      0x4C, 0xF0, 0x4F};                                   // JMP $4FF0
  const tUnpackResult result = Unpack(Program({code}));
  ASSERT_TRUE(result.Unpacked);
  EXPECT_EQ(result.Unpacked->Load, 0x4FF0);
  EXPECT_EQ(result.Unpacked->Program.size(), 2u + 16u);
}

// A decruncher of a BASIC program puts it at $0801 and starts BASIC's RUN.
TEST(Unpack, BasicsRunStartsTheProgramAt0801) {
  const tBytes basic = {0x0B, 0x08, 0x0A, 0x00, 0x99, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};  // 10 PRINT"HI"
  tBytes code = Copier(0x080D, 0x0801, basic);
  code[14] = 0xAE, code[15] = 0xA7;  // JMP $A7AE, BASIC's RUN loop
  const tUnpackResult result = Unpack(Program({code}));
  ASSERT_TRUE(result.Unpacked);
  EXPECT_EQ(result.Unpacked->Load, 0x0801);
  EXPECT_FALSE(result.Unpacked->Start);
  EXPECT_EQ(result.Unpacked->Program.size(), 2u + basic.size());
}

TEST(Unpack, RunsOnlyProgramsThatSysIntoThemselves) {
  EXPECT_FALSE(Unpack(tBytes{0x01, 0x08, 0x20, 0xB1, 0xFF}).Ran);                         // no BASIC line
  EXPECT_FALSE(Unpack(tBytes{0x00, 0xC0, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', 0x00}).Ran);  // not at $0801
  tBytes outside = Program({{0x60}});
  outside[8] = '9';  // SYS 2961: past its end
  EXPECT_FALSE(Unpack(outside).Ran);
  EXPECT_FALSE(Unpack(tBytes{}).Ran);
}

TEST(BasicStub, FindsTheSysOfTheFirstLines) {
  struct tStub {
    tBytes Lines;  // from $0801
    std::optional<std::uint16_t> Target;
  };
  for (const tStub& stub : std::initializer_list<tStub>{
           {{0x0C, 0x08, 0x0A, 0x00, 0x9E, ' ', '2', '0', '6', '2', 0x00, 0x00, 0x00, 0x60}, 2062},
           {{0x0C, 0x08, 0x0A, 0x00, 0x9E, '(', '2', '0', '6', '2', 0x00, 0x00, 0x00, 0x60}, 2062},
           // a REM line first, then the SYS
           {{0x08, 0x08, 0x01, 0x00, 0x8F, 'X', 0x00, 0x13, 0x08, 0x02, 0x00, 0x9E, '2', '0', '6', '4', 0x00, 0x00,
             0x00, 0x60},
            2064},
           // a SYS inside quotes is text
           {{0x0E, 0x08, 0x0A, 0x00, 0x99, '"', 0x9E, '2', '0', '6', '1', '"', 0x00, 0x00, 0x00, 0x60}, std::nullopt},
           {{0x0B, 0x08, 0x0A, 0x00, 0x9E, 'A', 0x00, 0x00, 0x00}, std::nullopt},       // no number
           {{0x0B, 0x08, 0x0A, 0x00, 0x9E, '9', '9', '9', '9', '9', '9', 0x00}, std::nullopt},  // too large
           {{0x01, 0x08, 0x0A, 0x00, 0x80, 0x00}, std::nullopt},                         // a link back: no loop
       }) {
    tBytes file = {0x01, 0x08};
    file.insert(file.end(), stub.Lines.begin(), stub.Lines.end());
    EXPECT_EQ(SysTarget(file), stub.Target);
  }
}

// One run with the default budget: a program that never stops writing
// ends there, still not packed.
TEST(Unpack, GivesUpAtTheDefaultBudget) {
  const tUnpackResult result = Unpack(Program({{0xEE, 0x00, 0xC0, 0x4C, 0x0D, 0x08}}));
  EXPECT_EQ(result.Note, "50000000 cycles without a hand-over");
}

}  // namespace
}  // namespace unpack
