/*
 * Runs the whole program against a fake platform and checks what a user would notice: exit code,
 * exact output, and how often the input is opened, closed and written out. Each test sets up the
 * fake's file, name, error or terminal flag, calls RunProgram with the arguments, then reads the
 * results back from the same fake. Expected texts are put together from shared pieces, so the
 * heading, the hit lines and the summary blocks can be combined for each switch.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "support/RunHelpers.h"

namespace kavroscan {
using namespace os;
namespace {

using testing::Lines;
using testing::RunProgram;
using testing::tFakePlatform;
using testing::UsageText;

// The summary for TwoHits without a switch, nine lines with its blank ones. The leading empty
// string is the blank line between the last hit and the first block.
const std::string BothBlocks = Lines({"", "KAVRO incompatible routines or addresses", "Calls: 1", "Addresses: 0", "",
                                      "KAVRO compatible routines or addresses", "Calls: 0", "Addresses: 0",
                                      "ZeroPage addresses: 1"});

// Leaves the other settings of the fake at their defaults, under which the file is found as
// game.prg and the output is not a terminal.
tFakePlatform WithFile(std::vector<std::uint8_t> bytes) {
  tFakePlatform platform;
  platform.File = std::move(bytes);
  return platform;
}

// JSR LISTEN (incompatible) and STA $BA (zero page) in one small file.
const std::vector<std::uint8_t> TwoHits = {0x20, 0xB1, 0xFF, 0x85, 0xBA, 0x00};
// The closing 0x00 in TwoHits matters: a zero-page store is reported only if a third byte follows
// its opcode, so without it the second line would be gone.
const std::string TwoHitLines = Lines({"$0000  JSR $FFB1   ;LISTEN", "$0003  STA $BA     ;device number"});

// Usage counts as success, and no open may be tried before it is shown.
TEST(RunChecker, NoArgumentsShowsUsageAndSucceeds) {
  tFakePlatform platform;
  EXPECT_EQ(RunProgram(platform, {}), 0);
  EXPECT_EQ(platform.Output, UsageText());
  EXPECT_EQ(platform.Opens, 0);
}

TEST(RunChecker, SummaryShapesFollowTheSwitch) {
  struct tCase {
    std::vector<std::string_view> Arguments;
    std::string Expected;
  };
  const std::string all = Lines({"Testing file game.prg"}) + TwoHitLines + BothBlocks;
  const std::string incompatible = Lines({"Testing file game.prg", "$0000  JSR $FFB1   ;LISTEN", "",
                                          "KAVRO incompatible routines or addresses", "Calls: 1", "Addresses: 0"});
  // Two blank lines come before this block, not one: the incompatible block is left out, but the
  // blank line that would precede it stays.
  const std::string compatible =
      Lines({"Testing file game.prg", "$0003  STA $BA     ;device number", "", "",
             "KAVRO compatible routines or addresses", "Calls: 0", "Addresses: 0", "ZeroPage addresses: 1"});
  // Whatever is not exactly one of the four switch spellings, in second place of two arguments,
  // falls back to the full report with exit code 0.
  const tCase cases[] = {
      {{"game.prg"}, all},
      {{"game.prg", "/i"}, incompatible},
      {{"game.prg", "/I"}, incompatible},
      {{"game.prg", "/c"}, compatible},
      {{"game.prg", "/C"}, compatible},
      {{"game.prg", "/x"}, all},           // unknown switch: ignored
      {{"game.prg", "i"}, all},            // compared whole
      {{"game.prg", "/i "}, all},          // exactly
      {{"game.prg", "/i", "more"}, all},   // a switch is looked at only as the last of two
  };
  for (const tCase& c : cases) {
    // A new fake for each case, since Output and Closes are compared as totals of a single run.
    auto platform = WithFile(TwoHits);
    EXPECT_EQ(RunProgram(platform, c.Arguments), 0) << c.Arguments.size();
    // The first case has no second argument, so the message must test the size before it reads
    // one.
    EXPECT_EQ(platform.Output, c.Expected) << (c.Arguments.size() > 1 ? c.Arguments[1] : "");
    EXPECT_EQ(platform.Closes, 1);
    EXPECT_FALSE(platform.InputOpen);
  }
}

// An empty file is a valid input: the run succeeds and both blocks are printed with zero counts.
TEST(RunChecker, EmptyFileGivesAllCountsZero) {
  auto platform = WithFile({});
  EXPECT_EQ(RunProgram(platform, {"game.prg"}), 0);
  EXPECT_EQ(platform.Output, Lines({"Testing file game.prg", "", "KAVRO incompatible routines or addresses",
                                    "Calls: 0", "Addresses: 0", "", "KAVRO compatible routines or addresses",
                                    "Calls: 0", "Addresses: 0", "ZeroPage addresses: 0"}));
}

// The heading is printed before the open is known to fail, and the reason for the refusal does not
// show in the output. Closes stays 0 because nothing was opened.
TEST(RunChecker, AnyRefusedOpenIsFileNotFound) {
  for (const int error : {ENOENT, EISDIR, EACCES, EINVAL, ENAMETOOLONG}) {
    auto platform = WithFile(TwoHits);
    platform.OpenError = error;
    EXPECT_EQ(RunProgram(platform, {"game.prg", "/i"}), 1) << error;
    EXPECT_EQ(platform.Output, Lines({"Testing file game.prg", "File not found!"})) << error;
    EXPECT_EQ(platform.Closes, 0);
  }
}

// The fake has no file called /i, so treating the argument as a name shows up as a failed open and
// not as usage text.
TEST(RunChecker, TheOnlyArgumentIsAlwaysTheFileName) {
  tFakePlatform platform;
  EXPECT_EQ(RunProgram(platform, {"/i"}), 1);
  EXPECT_EQ(platform.Output, Lines({"Testing file /i", "File not found!"}));
}

TEST(RunChecker, NameIsEchoedAsDelivered) {
  tFakePlatform platform;
  platform.FileName = "Spiele/Ä x.prg";
  EXPECT_EQ(RunProgram(platform, {platform.FileName}), 0);
  // The file is empty, so the name line is followed at once by the blank line that begins the
  // summary.
  EXPECT_TRUE(platform.Output.starts_with("Testing file Spiele/Ä x.prg\r\n\r\n"));
}

// On a terminal, byte 0x1B is printed as the four characters \x1B and the line feed as \x0A, which
// keeps the heading on one line. Piped output carries the name's bytes unchanged.
TEST(RunChecker, NameWithControlsIsEscapedOnlyOnATerminal) {
  const std::string name = "\x1B]0;owned\x07x\n.prg";
  tFakePlatform terminal;
  terminal.FileName = name;
  terminal.Terminal = true;
  EXPECT_EQ(RunProgram(terminal, {name}), 0);
  EXPECT_TRUE(terminal.Output.starts_with("Testing file \\x1B]0;owned\\x07x\\x0A.prg\r\n\r\n"));
  tFakePlatform piped;
  piped.FileName = name;
  EXPECT_EQ(RunProgram(piped, {name}), 0);
  EXPECT_TRUE(piped.Output.starts_with("Testing file " + name + "\r\n\r\n"));
}

TEST(RunChecker, StreamsAreReadUntilTheyEnd) {
  auto platform = WithFile(TwoHits);
  platform.Kind = tInputKind::Stream;
  // Reads of one byte split both instructions, so the report is right only if bytes are kept from
  // one read to the next.
  platform.ReadSizes = {1};
  EXPECT_EQ(RunProgram(platform, {"game.prg"}), 0);
  EXPECT_EQ(platform.Output, Lines({"Testing file game.prg"}) + TwoHitLines + BothBlocks);
  EXPECT_EQ(platform.EndTests, 0);
}

TEST(RunChecker, TerminalGetsEachLineAtOnce) {
  auto platform = WithFile(TwoHits);
  platform.Terminal = true;
  EXPECT_EQ(RunProgram(platform, {"game.prg"}), 0);
  EXPECT_EQ(platform.Output, Lines({"Testing file game.prg"}) + TwoHitLines + BothBlocks);
  // One heading, two hit lines and the nine lines of BothBlocks, blank ones included.
  EXPECT_EQ(platform.Writes, 1 + 2 + 9);  // one write per line

  auto piped = WithFile(TwoHits);
  EXPECT_EQ(RunProgram(piped, {"game.prg"}), 0);
  // Off a terminal the lines are gathered, and a report this short goes out in one piece.
  EXPECT_EQ(piped.Writes, 1);
}

// The error number is padded with spaces to three places, so 5 becomes "  5"; 1234 is longer and
// is printed in full, not cut.
TEST(RunChecker, ErrorReportShape) {
  EXPECT_EQ(RuntimeErrorText(28, tFailureSite::HitName), "Runtime error  28 at 00A03004");
  EXPECT_EQ(RuntimeErrorText(5, tFailureSite::Read), "Runtime error   5 at 00A02002");
  EXPECT_EQ(RuntimeErrorText(100, tFailureSite::ReadNothing), "Runtime error 100 at 00A02003");
  EXPECT_EQ(RuntimeErrorText(1234, tFailureSite::Close), "Runtime error 1234 at 00A02004");
}

}  // namespace
}  // namespace kavroscan
