// Every failure the platform can report, at every place the program can meet
// it: what went out before stays, the report follows when it can be written,
// no summary comes after it, and the exit status is the error code.
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "support/RunHelpers.h"
#include "support/ScanHelpers.h"

namespace kavroscan {
namespace {

using testing::Lines;
using testing::RunProgram;
using testing::RunWithOutputCapacity;
using testing::tFakePlatform;

const std::vector<std::uint8_t> TwoHits = {0x20, 0xB1, 0xFF, 0x85, 0xBA, 0x00};

std::string Report(int code, tFailurePlace place) { return RuntimeErrorText(code, place) + "\r\n"; }

// The fault-free output of a run over TwoHits, piece by piece, with the place
// that writes each piece.
std::vector<std::pair<std::string, tFailurePlace>> PiecesOfTwoHitRun() {
  using P = tFailurePlace;
  auto summary = [](unsigned n) { return NthPlace(P::SummaryLine1, n - 1); };
  return {
      {"Testing file game.prg\r\n", P::TestingFileLine},
      {"$0000  ", P::HitOffset}, {"JSR", P::HitMnemonic}, {" $FFB1   ;", P::HitAddress}, {"LISTEN\r\n", P::HitName},
      {"$0003  ", P::HitOffset}, {"STA", P::HitMnemonic}, {" $BA     ;", P::HitAddress},
      {"device number\r\n", P::HitName},
      {"\r\n", summary(1)}, {"KAVRO incompatible routines or addresses\r\n", summary(2)},
      {"Calls: 1\r\n", summary(3)}, {"Addresses: 0\r\n", summary(4)}, {"\r\n", summary(5)},
      {"KAVRO compatible routines or addresses\r\n", summary(6)}, {"Calls: 0\r\n", summary(7)},
      {"Addresses: 0\r\n", summary(8)}, {"ZeroPage addresses: 1\r\n", summary(9)},
  };
}

// Byte k of the output is written by place PlaceOfByte[k].
struct tOutputMap {
  std::string Text;
  std::vector<tFailurePlace> PlaceOfByte;
};

tOutputMap MapOf(const std::vector<std::pair<std::string, tFailurePlace>>& pieces) {
  tOutputMap map;
  for (const auto& [text, place] : pieces) {
    map.Text += text;
    map.PlaceOfByte.insert(map.PlaceOfByte.end(), text.size(), place);
  }
  return map;
}

tOutputMap UsageMap() {
  std::vector<std::pair<std::string, tFailurePlace>> pieces;
  std::string_view usage = testing::UsageText();
  for (unsigned line = 0; !usage.empty(); ++line) {
    const std::size_t end = usage.find('\n') + 1;
    pieces.emplace_back(std::string(usage.substr(0, end)), NthPlace(tFailurePlace::UsageLine1, line));
    usage.remove_prefix(end);
  }
  return MapOf(pieces);
}

// With an output buffer of one byte every byte is its own hand-over, so a
// failure can be placed at each byte of the output in turn.
void SweepWriteFailures(const tOutputMap& map, std::vector<std::string_view> arguments) {
  tFakePlatform clean;
  clean.File = TwoHits;
  ASSERT_EQ(RunWithOutputCapacity(clean, arguments, 1), 0);
  ASSERT_EQ(clean.Output, map.Text);

  for (std::size_t k = 0; k < map.Text.size(); ++k) {
    const std::string before = map.Text.substr(0, k);
    const tFailurePlace place = map.PlaceOfByte[k];
    for (const bool deviceStaysFull : {true, false}) {
      tFakePlatform platform;
      platform.File = TwoHits;
      platform.WriteLimit = k;
      platform.FailOneWriteOnly = !deviceStaysFull;
      EXPECT_EQ(RunWithOutputCapacity(platform, arguments, 1), ENOSPC) << k;
      EXPECT_EQ(platform.Output, deviceStaysFull ? before : before + Report(ENOSPC, place))
          << "write failing at byte " << k;
    }
  }
}

TEST(Faults, FailedWriteAtEveryByteOfACheck) { SweepWriteFailures(MapOf(PiecesOfTwoHitRun()), {"game.prg"}); }

TEST(Faults, FailedWriteAtEveryByteOfTheUsage) { SweepWriteFailures(UsageMap(), {}); }

TEST(Faults, FailedWriteOfFileNotFound) {
  tFakePlatform platform;
  platform.WriteLimit = 23;  // "Testing file missing\r\n" and one byte more
  platform.FailOneWriteOnly = true;
  platform.WriteError = EPIPE;
  EXPECT_EQ(RunWithOutputCapacity(platform, {"missing"}, 1), EPIPE);
  EXPECT_EQ(platform.Output, "Testing file missing\r\nF" + Report(EPIPE, tFailurePlace::FileNotFoundLine));
}

// With the program's own buffer a pipe or file gets everything in one
// hand-over at the end, and a terminal one line at a time.
TEST(Faults, FailedHandOverWithTheRealBuffer) {
  const tOutputMap map = MapOf(PiecesOfTwoHitRun());
  tFakePlatform piped;
  piped.File = TwoHits;
  piped.WriteLimit = 10;
  piped.FailOneWriteOnly = true;
  EXPECT_EQ(RunProgram(piped, {"game.prg"}), ENOSPC);
  EXPECT_EQ(piped.Output, map.Text.substr(0, 10) + Report(ENOSPC, tFailurePlace::FinalFlush));

  // On a terminal the line that fails is the place.
  for (std::size_t k = 0; k < map.Text.size(); ++k) {
    tFakePlatform terminal;
    terminal.File = TwoHits;
    terminal.Terminal = true;
    terminal.WriteLimit = k;
    terminal.FailOneWriteOnly = true;
    terminal.WriteError = EIO;
    EXPECT_EQ(RunProgram(terminal, {"game.prg"}), EIO);
    const std::size_t lineEnd = map.Text.find('\n', k);
    EXPECT_EQ(terminal.Output, map.Text.substr(0, k) + Report(EIO, map.PlaceOfByte[lineEnd])) << k;
  }
}

TEST(Faults, InputFailuresAfterAnOpen) {
  const std::string first = Lines({"Testing file game.prg", "$0000  JSR $FFB1   ;LISTEN"});
  const std::string both = first + Lines({"$0003  STA $BA     ;device number"});
  struct tCase {
    const char* What;
    void (*Arrange)(tFakePlatform&);
    int Status;
    std::string Output;
  };
  const tCase cases[] = {
      {"end test fails at once", [](tFakePlatform& p) { p.FailEndTestCall = 0; }, EIO,
       Lines({"Testing file game.prg"}) + Report(EIO, tFailurePlace::EndTest)},
      {"end test fails later", [](tFakePlatform& p) { p.FailEndTestCall = 1; }, EIO,
       first + Report(EIO, tFailurePlace::EndTest)},
      {"read fails", [](tFakePlatform& p) { p.FailReadCall = 1; }, EIO, first + Report(EIO, tFailurePlace::Read)},
      {"read delivers nothing", [](tFakePlatform& p) { p.ReadNothingCall = 1; }, 100,
       first + Report(100, tFailurePlace::ReadNothing)},
      {"read fails on a stream",
       [](tFakePlatform& p) {
         p.Kind = tInputKind::Stream;
         p.FailReadCall = 1;
       },
       EIO, first + Report(EIO, tFailurePlace::Read)},
      {"close fails", [](tFakePlatform& p) { p.CloseError = EIO; }, EIO, both + Report(EIO, tFailurePlace::Close)},
  };
  for (const tCase& c : cases) {
    for (const bool terminal : {false, true}) {
      tFakePlatform platform;
      platform.File = TwoHits;
      platform.ReadSizes = {4};  // the first read brings the first hit only
      platform.Terminal = terminal;
      c.Arrange(platform);
      EXPECT_EQ(RunProgram(platform, {"game.prg"}), c.Status) << c.What;
      EXPECT_EQ(platform.Output, c.Output) << c.What;
    }
  }
}

TEST(Faults, ReportIsLostQuietlyWhenNothingCanBeWritten) {
  tFakePlatform platform;
  platform.File = TwoHits;
  platform.FailReadCall = 0;
  platform.WriteLimit = 0;
  platform.WriteError = EBADF;
  EXPECT_EQ(RunProgram(platform, {"game.prg"}), EIO);  // the first failure decides
  EXPECT_EQ(platform.Output, "");
}

TEST(Faults, HitWhoseLineFailedIsNotCounted) {
  tFakePlatform platform;
  platform.File = {0x20, 0xB1, 0xFF};
  platform.WriteLimit = 20;  // inside "$0000  JSR $FFB1   ;LISTEN"
  std::vector<std::uint8_t> in(tInputSource::Carry + 64 + tInputSource::Slack);
  std::vector<char> out(1);
  tOutputBuffer output(platform, out);
  tInputSource input(platform, in);
  ASSERT_EQ(input.OpenInput(platform.FileName), 0);
  tHitReporter reporter(output, {});
  try {
    ScanFile(input, reporter);
    FAIL() << "the failed write went unnoticed";
  } catch (const tRunFailure& failure) {
    EXPECT_EQ(failure.Place, tFailurePlace::HitName);
  }
  EXPECT_EQ(reporter.Counters[IncompatibleCalls], 0u);
}

}  // namespace
}  // namespace kavroscan
