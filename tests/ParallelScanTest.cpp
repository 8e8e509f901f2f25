// The parallel path against the sequential one, which stays the reference:
// the same output and exit status for the same file, read sizes, check
// mode and failure, with chunks small enough that many are read ahead,
// blocks of text from one line to many chunks' worth, and short reads that
// send the read-ahead back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checker/DecodeTable.h"
#include "checker/HitCatalogue.h"
#include "support/RunHelpers.h"

namespace kavroscan {
using namespace checker;
using namespace os;
namespace {

using testing::tFakePlatform;

struct tOutcome {
  int Status;
  std::string Output;
  bool operator==(const tOutcome&) const = default;
};

constexpr std::size_t Block = 64;

struct tTextBlocks {
  std::size_t Count;
  std::size_t Room;  // of each thread's text; 1: one line at a time
};

tOutcome RunOn(tFakePlatform platform, const std::vector<std::string_view>& arguments, bool parallel,
             tTextBlocks blocks = {2, 1}) {
  std::vector<char> out(256);
  std::vector<std::uint8_t> in(tInputSource::Carry + Block);
  tParallelSettings settings;
  if (parallel) {
    platform.Processors = 4;
    settings = {0, Block, 3, blocks.Count, blocks.Room};
  }
  const int status = RunChecker(testing::ArgumentsOf(arguments), platform, {out, in, settings});
  return {status, platform.Output};
}

// Random bytes with a listed instruction every few bytes.
std::vector<std::uint8_t> Dense(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i + 3 <= size; i += 1 + random() % 6) {
    const tOpcode& row = DecodeTable[random() % std::size(DecodeTable)];
    const auto table = TableFor(row.Lookup);
    const std::uint16_t address = table[random() % table.size()].Address;
    bytes[i] = row.Opcode;
    bytes[i + 1] = static_cast<std::uint8_t>(address);
    bytes[i + 2] = static_cast<std::uint8_t>(address >> 8);
  }
  return bytes;
}

TEST(ParallelScan, SameAsSequentialOnEveryFileSizeModeAndReadSize) {
  const std::vector<std::vector<std::size_t>> readSizes = {{}, {4}, {1, 7, 64, 3}, {63}};
  const std::vector<std::vector<std::string_view>> modes = {{"game.prg"}, {"game.prg", "/i"}, {"game.prg", "/c"}};
  for (std::size_t size : std::vector<std::size_t>{0, 1, 2, 3, 63, 64, 65, 66, 127, 128, 129, 700, 3001}) {
    for (const auto& reads : readSizes) {
      for (const auto& mode : modes) {
        tFakePlatform platform;
        platform.File = Dense(size, static_cast<unsigned>(size));
        platform.ReadSizes = reads;
        const tOutcome sequential = RunOn(platform, mode, false);
        // Lines one at a time; a few in a ring that the text goes round
        // several times; all of them at once.
        for (const tTextBlocks blocks :
             {tTextBlocks{1, 1}, tTextBlocks{2, 200}, tTextBlocks{3, 2000}, tTextBlocks{3, 100000}}) {
          EXPECT_EQ(RunOn(platform, mode, true, blocks), sequential)
              << "size " << size << ", " << reads.size() << " read sizes, mode " << mode.size() << ", blocks "
              << blocks.Count << " in " << blocks.Room;
        }
      }
    }
  }
}

TEST(ParallelScan, SameFailuresAtEveryReadAndSizeQuery) {
  for (const std::vector<std::size_t>& reads : {std::vector<std::size_t>{}, std::vector<std::size_t>{5, 64}}) {
    tFakePlatform clean;
    clean.File = Dense(1000, 7);
    clean.ReadSizes = reads;
    const int queries = 1000 / 5 + 3;
    for (int call = 0; call < queries; call += call < 24 ? 1 : 9) {
      for (int kind = 0; kind < 3; ++kind) {
        tFakePlatform platform = clean;
        if (kind == 0) platform.FailEndTestCall = call;
        if (kind == 1) platform.FailReadCall = call;
        if (kind == 2) platform.ReadNothingCall = call;
        EXPECT_EQ(RunOn(platform, {"game.prg"}, true), RunOn(platform, {"game.prg"}, false))
            << "call " << call << ", kind " << kind << ", " << reads.size() << " read sizes";
      }
    }
  }
}

TEST(ParallelScan, SameOutputUpToAFailedWriteAtEveryByte) {
  tFakePlatform clean;
  clean.File = Dense(600, 11);
  const std::size_t total = RunOn(clean, {"game.prg"}, false).Output.size();
  for (std::size_t limit = 0; limit < total; limit += limit < 200 ? 1 : 37) {
    for (bool once : {false, true}) {
      tFakePlatform platform = clean;
      platform.WriteLimit = limit;
      platform.FailOneWriteOnly = once;
      const tOutcome sequential = RunOn(platform, {"game.prg"}, false);
      // Blocks of one line, and blocks of many whose text the output
      // buffer takes in pieces or, a buffer's worth at a time, straight
      // from the block: each failure names the piece of its line.
      for (const tTextBlocks blocks : {tTextBlocks{2, 1}, tTextBlocks{3, 2000}, tTextBlocks{3, 100000}}) {
        EXPECT_EQ(RunOn(platform, {"game.prg"}, true, blocks), sequential) << limit << ", text room " << blocks.Room;
      }
    }
  }
}

TEST(ParallelScan, AFileThatGrowsIsReadToItsNewEnd) {
  for (int when : {0, 1, 3, 8, 15, 16, 17}) {
    tFakePlatform platform;
    platform.File = Dense(1000, 3);
    platform.Growth = Dense(333, 4);
    platform.GrowAtEndTest = when;
    const tOutcome sequential = RunOn(platform, {"game.prg"}, false);
    EXPECT_EQ(RunOn(platform, {"game.prg"}, true), sequential) << when;
    tFakePlatform whole;
    whole.File = platform.File;
    whole.File.insert(whole.File.end(), platform.Growth.begin(), platform.Growth.end());
    // Growth before the end is reached is read: the output is the longer file's.
    if (when < 1000 / static_cast<int>(Block)) {
      EXPECT_EQ(sequential, RunOn(whole, {"game.prg"}, false)) << when;
    }
  }
}

TEST(ParallelScan, OnlyLargeRegularFilesOnSeveralProcessorsAndNoTerminal) {
  tFakePlatform platform;
  platform.File.resize(100);
  const tParallelSettings settings{100, Block, 3, 2, 1};
  platform.Processors = 4;
  EXPECT_TRUE(ScanInParallel(platform, tInputKind::RegularFile, settings));
  EXPECT_FALSE(ScanInParallel(platform, tInputKind::Stream, settings));
  platform.File.resize(99);
  EXPECT_FALSE(ScanInParallel(platform, tInputKind::RegularFile, settings));
  platform.File.resize(100);
  platform.Terminal = true;
  EXPECT_FALSE(ScanInParallel(platform, tInputKind::RegularFile, settings));
  platform.Terminal = false;
  platform.Processors = 1;  // taskset -c 0
  EXPECT_FALSE(ScanInParallel(platform, tInputKind::RegularFile, settings));
}

}  // namespace
}  // namespace kavroscan
