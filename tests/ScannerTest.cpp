/*
 * Feeds small byte sequences to the scanner and compares the report lines and the five counters
 * with a hand-written list. The list in Cases is shared by two tests: one runs it on each
 * available scan path, the other cuts the same input into different reads and blocks. Two further
 * tests use large inputs to check offsets beyond 16 bits and counters beyond 65535. The chosen
 * scan path is global state, so the test that changes it also puts it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/ScanPaths.h"
#include "support/ScanHelpers.h"

namespace kavroscan {
using namespace checker;
namespace {

using testing::Repeat;
using testing::Scan;
using Bytes = std::vector<std::uint8_t>;

// The first flag asks for incompatible entries, the second for compatible ones. Zero-page hits go
// with the second: OnlyIncompatible drops them.
constexpr tCheckMode All{true, true};
constexpr tCheckMode OnlyIncompatible{true, false};
constexpr tCheckMode OnlyCompatible{false, true};

struct tCase {
  const char* What;
  Bytes Input;
  tCheckMode Mode;
  // Written without line ends; Joined adds them before the comparison.
  std::vector<std::string> Lines;
  tHitCounters Counters;  // IncompatibleCalls, IncompatibleAddresses, CompatibleCalls, CompatibleAddresses, ZeroPage
};

// No lines give an empty string, which is what a scan without hits must produce.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\r\n";
  return all;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid for both tests.
const std::vector<tCase>& Cases() {
  // A hit needs three bytes from its opcode on, even for a two-byte zero-page store: 85 BA at the
  // very end is not reported, 85 BA 00 is. Each offset is tried as an opcode, whether or not it
  // lies inside an earlier hit: 20 13 EE 19 03 gives JSR $EE13 at $0000 and INC $0319 at $0002.
  static const std::vector<tCase> cases = {
      {"empty file", {}, All, {}, {}},
      {"one byte", {0x20}, All, {}, {}},
      {"zero-page store in a two-byte file", {0x85, 0xBA}, All, {}, {}},
      {"shortest call", {0x20, 0xB1, 0xFF}, All, {"$0000  JSR $FFB1   ;LISTEN"}, {1, 0, 0, 0, 0}},
      {"jump", {0x4C, 0xD5, 0xFF}, All, {"$0000  JMP $FFD5   ;LOAD"}, {0, 0, 1, 0, 0}},
      {"zero-page store in the last two bytes", {0xEA, 0x85, 0xBA}, All, {}, {}},
      {"zero-page store, one byte more", {0xEA, 0x85, 0xBA, 0x00}, All,
       {"$0001  STA $BA     ;device number"}, {0, 0, 0, 0, 1}},
      {"operand bytes are opcodes too", {0x20, 0x85, 0xBA, 0x00}, All,
       {"$0001  STA $BA     ;device number"}, {0, 0, 0, 0, 1}},
      {"STY absolute", {0x8C, 0x26, 0x03}, All, {"$0000  STY $0326   ;CHROUT vector low"}, {0, 1, 0, 0, 0}},
      {"STX zero page", {0x86, 0xB9, 0xFF}, All, {"$0000  STX $B9     ;secondary address"}, {0, 0, 0, 0, 1}},
      {"STX absolute vector", {0x8E, 0x18, 0x03}, All, {"$0000  STX $0318   ;NMI vector low"}, {0, 0, 0, 1, 0}},
      {"absolute form of a zero-page address", {0x8D, 0xB9, 0x00}, All,
       {"$0000  STA $00B9   ;secondary address"}, {0, 0, 0, 1, 0}},
      {"zero-page form", {0x85, 0xB9, 0x42}, All, {"$0000  STA $B9     ;secondary address"}, {0, 0, 0, 0, 1}},
      {"INC and DEC in both forms", {0xE6, 0xBA, 0xC6, 0xB9, 0xCE, 0x59, 0x02, 0xEE, 0x33, 0x03, 0x00}, All,
       {"$0000  INC $BA     ;device number", "$0002  DEC $B9     ;secondary address",
        "$0004  DEC $0259   ;file number table [0]", "$0007  INC $0333   ;SAVE vector high"},
       {0, 2, 0, 0, 2}},
      {"JSR to a vector is no call", {0x20, 0x18, 0x03}, All, {}, {}},
      {"STA to a KERNAL entry is no address", {0x8D, 0x8A, 0xFF}, All, {}, {}},
      {"JMP indirect is not examined", {0x6C, 0x8A, 0xFF}, All, {}, {}},
      {"STA absolute indexed is not examined", {0x9D, 0x26, 0x03}, All, {}, {}},
      {"vector gap", {0x8D, 0x2E, 0x03, 0x8D, 0x2F, 0x03}, All, {}, {}},
      {"overlapping instructions", {0x20, 0x13, 0xEE, 0x19, 0x03}, All,
       {"$0000  JSR $EE13   ;direct ACPTR", "$0002  INC $0319   ;NMI vector high"}, {1, 0, 0, 1, 0}},
      {"two entries with one name", {0x20, 0xA5, 0xF4, 0x20, 0x9E, 0xF4}, All,
       {"$0000  JSR $F4A5   ;direct LOAD", "$0003  JSR $F49E   ;direct LOAD"}, {1, 0, 1, 0, 0}},
      {"the misspelt vector name", {0x8D, 0x25, 0x03}, All, {"$0000  STA $0325   ;CHRIN vecotr high"},
       {0, 1, 0, 0, 0}},
      {"only incompatible: compatible call", {0x20, 0xD5, 0xFF}, OnlyIncompatible, {}, {}},
      {"only incompatible: zero page", {0x85, 0xBA, 0x00}, OnlyIncompatible, {}, {}},
      {"only incompatible: incompatible address", {0x8C, 0x26, 0x03}, OnlyIncompatible,
       {"$0000  STY $0326   ;CHROUT vector low"}, {0, 1, 0, 0, 0}},
      {"only compatible: incompatible call", {0x20, 0xB1, 0xFF}, OnlyCompatible, {}, {}},
      {"only compatible: compatible entries", {0x20, 0xD5, 0xFF, 0x85, 0xBA, 0x8E, 0x19, 0x03, 0x00}, OnlyCompatible,
       {"$0000  JSR $FFD5   ;LOAD", "$0003  STA $BA     ;device number", "$0005  STX $0319   ;NMI vector high"},
       {0, 0, 1, 1, 1}},
  };
  return cases;
}

TEST(Scanner, ReportsExactlyTheListedHits) {
  const tScanPath saved = ActiveScanPath();
  for (tScanPath path : AllScanPaths) {
    // Paths that this processor cannot run are skipped, not counted as failures.
    if (!ScanPathAvailable(path)) continue;
    UseScanPath(path);
    for (const tCase& c : Cases()) {
      const auto result = Scan(c.Input, c.Mode);
      // EXPECT, unlike ASSERT, does not leave the function on a mismatch, so the path is still
      // restored at the end.
      EXPECT_EQ(result.Lines, Joined(c.Lines)) << c.What << " on " << ScanPathName(path);
      EXPECT_EQ(result.Counters, c.Counters) << c.What << " on " << ScanPathName(path);
      // The same bytes far enough in for the vector loops to see them.
      Bytes padded(1000, 0x00);
      // Nothing is appended after the input, so the cases that depend on the end of the file keep
      // their meaning.
      padded.insert(padded.end(), c.Input.begin(), c.Input.end());
      // Only the counters can be compared here: the padding moves a hit from $0000 to $03E8, which
      // changes its line.
      EXPECT_EQ(Scan(padded, c.Mode).Counters, c.Counters) << c.What << " on " << ScanPathName(path);
    }
  }
  // Without this, later tests in the same process would run on whichever path came last.
  UseScanPath(saved);
}

// However the input arrives in pieces (a pipe delivers any read size, a
// block boundary can fall between an opcode and its operand), the lines and
// counts stay the same.
TEST(Scanner, ResultDoesNotDependOnHowTheInputArrives) {
  const std::vector<std::vector<std::size_t>> cuts = {{1}, {2}, {3}, {1, 2}, {2, 1, 3}, {5}};
  for (const tCase& c : Cases()) {
    for (const auto& sizes : cuts) {
      const auto result = Scan(c.Input, c.Mode, sizes);
      // Only the first size is named in the message, so {1} and {1, 2} read alike when they fail.
      EXPECT_EQ(result.Lines, Joined(c.Lines)) << c.What << " in reads of " << sizes[0];
      EXPECT_EQ(result.Counters, c.Counters) << c.What;
    }
    // With blocks of one byte a JSR is spread over three blocks, and four is the first size here
    // that holds a whole instruction with room to spare.
    for (std::size_t block = 1; block <= 4; ++block) {
      EXPECT_EQ(Scan(c.Input, c.Mode, {}, block).Lines, Joined(c.Lines)) << c.What << " in blocks of " << block;
    }
  }
}

// Four digits are the least width of an offset, not a limit. The call sits at 65535, printed as
// $FFFF; one more byte in front makes it $10000, not $0000.
TEST(Scanner, OffsetsPast64KiBAreNotReduced) {
  Bytes input(65535, 0x00);
  input.insert(input.end(), {0x20, 0xB1, 0xFF});
  EXPECT_EQ(Scan(input).Lines, "$FFFF  JSR $FFB1   ;LISTEN\r\n");
  input.insert(input.begin(), 0x00);
  EXPECT_EQ(Scan(input).Lines, "$10000  JSR $FFB1   ;LISTEN\r\n");
  // The call already stands at 0x10000, so only the difference is inserted to bring it to 0x2A0F3.
  input.insert(input.begin(), 0x2A0F3 - 0x10000, 0x00);
  EXPECT_EQ(Scan(input).Lines, "$2A0F3  JSR $FFB1   ;LISTEN\r\n");
}

// 65536 is the first count that a 16-bit counter would show as 0.
TEST(Scanner, CountersDoNotWrap) {
  const auto result = Scan(Repeat({0x8D, 0x18, 0x03}, 65536));
  EXPECT_EQ(result.Counters[CompatibleAddresses], 65536u);
  EXPECT_EQ(std::count(result.Lines.begin(), result.Lines.end(), '\n'), 65536);
  // The last of the 65536 three-byte stores begins at 65535 * 3 = 196605, which is $2FFFD. The
  // line end in front of it shows that the last line is complete from its first character.
  EXPECT_TRUE(result.Lines.ends_with("\r\n$2FFFD  STA $0318   ;NMI vector low\r\n"));
}

}  // namespace
}  // namespace kavroscan
