/*
 * Checks that bytes come out of the input source complete and in order, whether taken one at a
 * time or in blocks. Each test opens a fake platform's in-memory file through a small fixture,
 * then reads until AtEnd is set or a block comes back empty. Small block sizes make short files
 * cross block edges.
 */
#include "driver/InputSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/FakeSystem.h"

namespace kavroscan {
namespace {

using testing::tFakePlatform;

struct tReading {
  tFakePlatform Platform;
  std::vector<std::uint8_t> Storage;
  tInputSource Source;
  // Members are built in declaration order, so Storage has its full size before Source receives
  // it. The file's bytes must be in Platform before OpenInput.
  explicit tReading(std::vector<std::uint8_t> bytes, std::size_t block = 8)
      : Storage(tInputSource::Carry + block), Source(Platform, Storage) {
    Platform.File = std::move(bytes);
    EXPECT_EQ(Source.OpenInput(Platform.FileName), 0);
  }
};

TEST(InputSource, ReadNextByteDeliversEachByteThenSetsAtEnd) {
  // With blocks of 8, these sizes cover an empty file, both sides of a block edge, and two blocks
  // plus one byte.
  for (std::size_t size : {0u, 1u, 2u, 7u, 8u, 9u, 17u}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
    tReading reading(bytes);
    std::size_t calls = 0;
    for (;;) {
      const std::uint8_t byte = reading.Source.ReadNextByte();
      ++calls;
      if (reading.Source.AtEnd) break;
      ASSERT_EQ(byte, bytes[calls - 1]);
      ASSERT_EQ(reading.Source.BytesRead, calls);
    }
    // The call that finds the end counts too, but BytesRead does not move: 8 bytes take 9 calls.
    EXPECT_EQ(calls, size + 1);
    EXPECT_EQ(reading.Source.BytesRead, size);
    reading.Source.ReadNextByte();
    EXPECT_TRUE(reading.Source.AtEnd);  // and stays set
    EXPECT_EQ(reading.Source.BytesRead, size);
  }
}

TEST(InputSource, BlocksCarryTheTwoBytesBeforeThem) {
  tReading reading({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4);
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<std::uint64_t> offsets;
  for (auto block = reading.Source.ReadBlock(); !reading.Source.AtEnd; block = reading.Source.ReadBlock()) {
    blocks.emplace_back(block.begin(), block.end());
    offsets.push_back(reading.Source.OffsetOfBlock());
  }
  using V = std::vector<std::uint8_t>;
  // After the first block, two old bytes precede up to four new ones. The third block's new bytes
  // start at offset 8, so its own offset is 8 - 2 = 6.
  EXPECT_EQ(blocks, (std::vector<V>{{1, 2, 3, 4}, {3, 4, 5, 6, 7, 8}, {7, 8, 9, 10, 11}}));
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 2, 6}));
  EXPECT_EQ(reading.Source.BytesRead, 11u);
}

TEST(InputSource, BytesAppendedWhileReadingAreRead) {
  tReading reading({1, 2, 3}, 2);
  EXPECT_EQ(reading.Source.ReadBlock().size(), 2u);
  // Byte 3 is still unread here, so the end has not been reached when the file grows.
  reading.Platform.File.push_back(4);
  std::size_t total = 2;
  while (!reading.Source.ReadBlock().empty()) total = reading.Source.BytesRead;
  EXPECT_EQ(total, 4u);
}

}  // namespace
}  // namespace kavroscan
