// Every scan path against the step model, and the pre-filter's derived
// constants against the tables they come from.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checker/Prefilter.h"
#include "checker/ScanPaths.h"
#include "support/ScanHelpers.h"
#include "support/StepModel.h"

namespace kavroscan {
using namespace checker;
namespace {

using Bytes = std::vector<std::uint8_t>;
using prefilter::IndexOf;
using prefilter::OpcodeClasses;
using prefilter::OperandRanges;

std::vector<tScanPath> AvailablePaths() {
  std::vector<tScanPath> paths;
  for (tScanPath path : AllScanPaths) {
    if (ScanPathAvailable(path)) paths.push_back(path);
  }
  return paths;
}

// Restores the chosen path after a test that forced one.
struct tPathGuard {
  tScanPath Saved = ActiveScanPath();
  ~tPathGuard() { UseScanPath(Saved); }
};

TEST(Prefilter, OpcodeClassesAreExactlyTheDecodeTable) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (tLookup lookup : prefilter::Lookups) {
      bool listed = false;
      for (const tOpcode& row : DecodeTable) listed |= row.Opcode == byte && row.Lookup == lookup;
      const bool inClass = (prefilter::ClassOf(static_cast<std::uint8_t>(byte)) & OpcodeClasses.BitsOf[IndexOf(lookup)]) != 0;
      EXPECT_EQ(inClass, listed) << "opcode " << byte << " kind " << IndexOf(lookup);
    }
  }
}

TEST(Prefilter, OperandRangesAreTheTightestHoldingEveryEntry) {
  for (tLookup lookup : prefilter::Lookups) {
    const prefilter::tByteRange range = OperandRanges[IndexOf(lookup)];
    bool firstUsed = false, lastUsed = false;
    for (const tCalls& entry : TableFor(lookup)) {
      const auto deciding =
          static_cast<std::uint8_t>(prefilter::DecidedByLowByte(lookup) ? entry.Address & 0xFF : entry.Address >> 8);
      EXPECT_TRUE(range.Contains(deciding)) << entry.Name;
      firstUsed |= deciding == range.First;
      lastUsed |= deciding == static_cast<std::uint8_t>(range.First + range.Extent);
    }
    EXPECT_TRUE(firstUsed && lastUsed) << IndexOf(lookup);
  }
}

TEST(Prefilter, RejectsTheNearMissesOfRealCode) {
  // KERNAL jump-table entries and RAM variables in no table.
  const std::uint8_t misses[][3] = {{0x20, 0xD2, 0xFF}, {0x20, 0xE4, 0xFF}, {0x20, 0xCF, 0xFF}, {0x4C, 0xCC, 0xFF},
                                    {0x8D, 0x86, 0x02}, {0x8D, 0x88, 0x02}, {0xEE, 0x20, 0x02}, {0x8C, 0x91, 0x02}};
  for (const auto& miss : misses) EXPECT_FALSE(prefilter::MayHit(miss)) << int{miss[0]} << " " << int{miss[1]};
  const std::uint8_t hits[][3] = {{0x20, 0xD5, 0xFF}, {0x8D, 0x26, 0x03}, {0x20, 0x13, 0xEE}};
  for (const auto& hit : hits) EXPECT_TRUE(prefilter::MayHit(hit));
}

TEST(Prefilter, PassesEveryHitAndFewOthers) {
  std::size_t passed = 0;
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    for (unsigned operand = 0; operand < 65536; ++operand) {
      const std::uint8_t p[3] = {static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(operand & 0xFF),
                                 static_cast<std::uint8_t>(operand >> 8)};
      const bool may = prefilter::MayHit(p);
      passed += may ? 1 : 0;
      if (FindHit(p) >= 0) {
        ASSERT_TRUE(may) << opcode << " " << operand;
      }
    }
  }
  // About one random position in a thousand passes; far more would make
  // the vector paths no faster than the plain one.
  EXPECT_LT(passed, (1u << 24) / 500);
}

// Random bytes; dense ones with a hit from every table every few bytes;
// and bytes drawn only from values that matter, so that near misses abound.
Bytes MakeInput(std::mt19937& random, std::size_t size, int flavour) {
  Bytes bytes(size);
  static const std::uint8_t Interesting[] = {0x20, 0x4C, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0xC6, 0xCE, 0xE6,
                                             0xEE, 0xB9, 0xBA, 0xED, 0xFF, 0xF4, 0x00, 0x02, 0x03, 0x18, 0xB1};
  for (auto& byte : bytes) {
    byte = flavour == 2 ? Interesting[random() % std::size(Interesting)] : static_cast<std::uint8_t>(random());
  }
  if (flavour == 1) {
    for (std::size_t i = 0; i + 3 <= size; i += 1 + random() % 9) {
      const tOpcode& row = DecodeTable[random() % std::size(DecodeTable)];
      const auto table = TableFor(row.Lookup);
      const tCalls& entry = table[random() % table.size()];
      bytes[i] = row.Opcode;
      bytes[i + 1] = static_cast<std::uint8_t>(entry.Address & 0xFF);
      bytes[i + 2] = static_cast<std::uint8_t>(entry.Address >> 8);
    }
  }
  return bytes;
}

TEST(ScanPaths, EveryPathMatchesTheStepModel) {
  tPathGuard guard;
  std::mt19937 random(20261218);
  const tCheckMode modes[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (int round = 0; round < 300; ++round) {
    const int flavour = round % 3;
    const std::size_t size = round < 150 ? random() % 200 : random() % 5000;
    const Bytes input = MakeInput(random, size, flavour);
    const tCheckMode mode = modes[round % 4];
    const auto expected = testing::RunStepModel(input, mode);
    // A pipe may deliver any number of bytes a read.
    std::vector<std::size_t> reads;
    for (int k = 0; k < 8; ++k) reads.push_back(1 + random() % 150);
    for (tScanPath path : AvailablePaths()) {
      UseScanPath(path);
      const auto result = testing::Scan(input, mode, reads);
      ASSERT_EQ(result.Lines, expected.Lines) << ScanPathName(path) << " round " << round;
      ASSERT_EQ(result.Counters, expected.Counters) << ScanPathName(path) << " round " << round;
    }
  }
}

// Blocks of every size from one byte up, so that a block boundary falls at
// every position of the vector loops (and between an opcode and its operand).
TEST(ScanPaths, EveryBlockBoundary) {
  tPathGuard guard;
  std::mt19937 random(64);
  for (int flavour = 0; flavour < 3; ++flavour) {
    const Bytes input = MakeInput(random, 700, flavour == 0 ? 2 : 1);
    const auto expected = testing::RunStepModel(input, {});
    for (tScanPath path : AvailablePaths()) {
      UseScanPath(path);
      for (std::size_t block = 1; block <= 260; ++block) {
        const auto result = testing::Scan(input, {}, {}, block);
        ASSERT_EQ(result.Lines, expected.Lines) << ScanPathName(path) << " block " << block;
        ASSERT_EQ(result.Counters, expected.Counters) << ScanPathName(path) << " block " << block;
      }
    }
  }
}

TEST(ScanPaths, ChoiceFollowsTheProcessor) {
  EXPECT_TRUE(ScanPathAvailable(tScanPath::Plain));
  EXPECT_TRUE(ScanPathAvailable(BestScanPath()));
#if defined(__x86_64__)
  EXPECT_TRUE(ScanPathAvailable(tScanPath::Sse2));
  EXPECT_NE(BestScanPath(), tScanPath::Plain);
#endif
}

}  // namespace
}  // namespace kavroscan
