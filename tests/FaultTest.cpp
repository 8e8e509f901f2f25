// Every failure the platform can report, at every place the program can meet
// it: what went out before stays, the report follows when it can be written,
// no summary comes after it, and the exit status is the error code.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "support/RunHelpers.h"
#include "support/ScanHelpers.h"

namespace kavroscan {
using namespace checker;
using namespace os;
namespace {

using testing::Lines;
using testing::RunProgram;
using testing::RunWithOutputCapacity;
using testing::tFakePlatform;

const std::vector<std::uint8_t> TwoHits = {0x20, 0xB1, 0xFF, 0x85, 0xBA, 0x00};

std::string Report(int code, tFailureSite place) { return RuntimeErrorText(code, place) + "\r\n"; }

// The fault-free output of a run over TwoHits, piece by piece, with the place
// that writes each piece.
std::vector<std::pair<std::string, tFailureSite>> PiecesOfTwoHitRun() {
  using P = tFailureSite;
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
  std::vector<tFailureSite> PlaceOfByte;
};

tOutputMap MapOf(const std::vector<std::pair<std::string, tFailureSite>>& pieces) {
  tOutputMap map;
  for (const auto& [text, place] : pieces) {
    map.Text += text;
    map.PlaceOfByte.insert(map.PlaceOfByte.end(), text.size(), place);
  }
  return map;
}

tOutputMap UsageMap() {
  std::vector<std::pair<std::string, tFailureSite>> pieces;
  std::string_view usage = testing::UsageText();
  for (unsigned line = 0; !usage.empty(); ++line) {
    const std::size_t end = usage.find('\n') + 1;
    pieces.emplace_back(std::string(usage.substr(0, end)), NthPlace(tFailureSite::UsageLine1, line));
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
    const tFailureSite place = map.PlaceOfByte[k];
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

class FaultsOnBothPaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { testing::UseParallelPath = GetParam(); }
  void TearDown() override { testing::UseParallelPath = false; }
};

INSTANTIATE_TEST_SUITE_P(Paths, FaultsOnBothPaths, ::testing::Values(false, true),
                         [](const auto& path) { return path.param ? "Parallel" : "Sequential"; });

TEST_P(FaultsOnBothPaths, FailedWriteAtEveryByteOfACheck) { SweepWriteFailures(MapOf(PiecesOfTwoHitRun()), {"game.prg"}); }

TEST(Faults, FailedWriteAtEveryByteOfTheUsage) { SweepWriteFailures(UsageMap(), {}); }

TEST_P(FaultsOnBothPaths, FailedHandOverWithTheRealBuffer) {
  const tOutputMap map = MapOf(PiecesOfTwoHitRun());
  tFakePlatform piped;
  piped.File = TwoHits;
  piped.WriteLimit = 10;
  piped.FailOneWriteOnly = true;
  EXPECT_EQ(RunProgram(piped, {"game.prg"}), ENOSPC);
  EXPECT_EQ(piped.Output, map.Text.substr(0, 10) + Report(ENOSPC, tFailureSite::FinalFlush));

  // On a terminal the line that fails is the place.
  for (std::size_t k = 0; k < map.Text.size(); ++k) {
    tFakePlatform terminal;
    terminal.File = TwoHits;
    terminal.Terminal = true;
    terminal.WriteLimit = k;
    terminal.FailOneWriteOnly = true;
    terminal.WriteFailure = EIO;
    EXPECT_EQ(RunProgram(terminal, {"game.prg"}), EIO);
    const std::size_t lineEnd = map.Text.find('\n', k);
    EXPECT_EQ(terminal.Output, map.Text.substr(0, k) + Report(EIO, map.PlaceOfByte[lineEnd])) << k;
  }
}

TEST_P(FaultsOnBothPaths, ReportIsLostQuietlyWhenNothingCanBeWritten) {
  tFakePlatform platform;
  platform.File = TwoHits;
  platform.FailReadCall = 0;
  platform.WriteLimit = 0;
  platform.WriteFailure = EBADF;
  EXPECT_EQ(RunProgram(platform, {"game.prg"}), EIO);  // the first failure decides
  EXPECT_EQ(platform.Output, "");
}

// Every operation that can fail, once each, and what must follow.
struct tFaultRow {
  std::string What;
  std::function<void(tFakePlatform&)> Arrange;
  std::vector<std::string_view> Arguments = {"game.prg"};
  std::size_t OutputCapacity = 0;  // 0: the program's own buffer
  std::string Output;
  int Status;
  // For a failure inside a hit line: the counter that line would raise and
  // where, in the scanner's own output, the failing write starts.
  std::optional<std::pair<tCounter, std::size_t>> Hit;
};

std::vector<tFaultRow> FaultMatrix() {
  using P = tFailureSite;
  const tOutputMap check = MapOf(PiecesOfTwoHitRun());
  const tOutputMap usage = UsageMap();
  const std::string testing = "Testing file game.prg\r\n";
  const std::string firstHit = testing + "$0000  JSR $FFB1   ;LISTEN\r\n";
  const std::string bothHits = firstHit + "$0003  STA $BA     ;device number\r\n";
  std::vector<tFaultRow> rows = {
      {"open: no such file", [](tFakePlatform&) {}, {"missing.prg"}, 0,
       "Testing file missing.prg\r\nFile not found!\r\n", 1, {}},
      {"open: a directory", [](tFakePlatform& p) { p.OpenError = EISDIR; }, {"game.prg"}, 0,
       testing + "File not found!\r\n", 1, {}},
      {"open: no permission", [](tFakePlatform& p) { p.OpenError = EACCES; }, {"game.prg", "/c"}, 0,
       testing + "File not found!\r\n", 1, {}},
      {"open: a name the system refuses", [](tFakePlatform& p) { p.OpenError = EINVAL; }, {"game.prg"}, 0,
       testing + "File not found!\r\n", 1, {}},
      {"size query, first block", [](tFakePlatform& p) { p.FailEndTestCall = 0; }, {"game.prg"}, 0,
       testing + Report(EIO, P::EndTest), EIO, {}},
      {"size query, second block", [](tFakePlatform& p) { p.FailEndTestCall = 1; }, {"game.prg"}, 0,
       firstHit + Report(EIO, P::EndTest), EIO, {}},
      {"read", [](tFakePlatform& p) { p.FailReadCall = 1; }, {"game.prg"}, 0, firstHit + Report(EIO, P::Read), EIO, {}},
      {"read of a stream",
       [](tFakePlatform& p) {
         p.Kind = tInputKind::Stream;
         p.FailReadCall = 1;
       },
       {"game.prg"}, 0, firstHit + Report(EIO, P::Read), EIO, {}},
      {"read delivers nothing", [](tFakePlatform& p) { p.ReadNothingCall = 1; }, {"game.prg"}, 0,
       firstHit + Report(100, P::ReadNothing), 100, {}},
      {"close", [](tFakePlatform& p) { p.CloseError = EIO; }, {"game.prg"}, 0, bothHits + Report(EIO, P::Close), EIO, {}},
      {"final flush", [](tFakePlatform& p) { p.WriteLimit = 10; }, {"game.prg"}, 0,
       check.Text.substr(0, 10) + Report(ENOSPC, P::FinalFlush), ENOSPC, {}},
      {"\"File not found!\" line", [](tFakePlatform& p) { p.WriteLimit = 22; }, {"missing"}, 1,
       "Testing file missing\r\n" + Report(ENOSPC, P::FileNotFoundLine), ENOSPC, {}},
  };
  // A write that fails at the first byte of each piece of the output, with
  // a one-byte buffer so that every byte is its own write.
  auto failAt = [](std::size_t at) {
    return [at](tFakePlatform& p) { p.WriteLimit = at; };
  };
  for (std::size_t at = 0; at < check.Text.size(); ++at) {
    if (at > 0 && check.PlaceOfByte[at] == check.PlaceOfByte[at - 1]) continue;
    tFaultRow row{"write at byte " + std::to_string(at), failAt(at), {"game.prg"}, 1,
                  check.Text.substr(0, at) + Report(ENOSPC, check.PlaceOfByte[at]), ENOSPC, {}};
    const std::size_t inScan = at - testing.size();
    switch (check.PlaceOfByte[at]) {
      case P::HitOffset: case P::HitMnemonic: case P::HitAddress: case P::HitName:
        row.Hit = {{at < firstHit.size() ? IncompatibleCalls : ZeroPageHits, inScan}};
        break;
      default: break;
    }
    rows.push_back(row);
  }
  for (std::size_t at = 0; at < usage.Text.size(); ++at) {
    if (at > 0 && usage.PlaceOfByte[at] == usage.PlaceOfByte[at - 1]) continue;
    rows.push_back({"usage write at byte " + std::to_string(at), failAt(at), {}, 1,
                    usage.Text.substr(0, at) + Report(ENOSPC, usage.PlaceOfByte[at]), ENOSPC, {}});
  }
  return rows;
}

TEST_P(FaultsOnBothPaths, Matrix) {
  for (const tFaultRow& row : FaultMatrix()) {
    tFakePlatform platform;
    platform.File = TwoHits;
    platform.ReadSizes = {4};  // the first read brings the first hit only
    platform.FailOneWriteOnly = true;
    row.Arrange(platform);
    const int status = row.OutputCapacity == 0 ? RunProgram(platform, row.Arguments)
                                               : RunWithOutputCapacity(platform, row.Arguments, row.OutputCapacity);
    EXPECT_EQ(status, row.Status) << row.What;
    EXPECT_EQ(platform.Output, row.Output) << row.What;
    EXPECT_EQ(platform.File, TwoHits) << row.What;

    if (row.Hit) {
      // The scanner alone, failing at the same write: the hit is not counted.
      tFakePlatform scanOnly;
      scanOnly.File = TwoHits;
      scanOnly.WriteLimit = row.Hit->second;
      std::vector<std::uint8_t> in(tInputSource::Carry + 64);
      std::vector<char> out(1);
      tOutputBuffer output(scanOnly, out);
      tInputSource input(scanOnly, in);
      ASSERT_EQ(input.OpenInput(scanOnly.FileName), 0);
      tHitLineWriter lines(output);
      tHitReporter reporter(lines, {});
      EXPECT_THROW(ScanFile(input, reporter), tRunFailure) << row.What;
      EXPECT_EQ(reporter.Counters[row.Hit->first], 0u) << row.What;
    }
  }
}

}  // namespace
}  // namespace kavroscan
