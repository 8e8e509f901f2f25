// The POSIX platform against a real file system.
#include "os/posix/PosixSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kavroscan {
using namespace os;
namespace {

struct tTempFolder {
  std::string Path;
  tTempFolder() {
    char pattern[] = "/tmp/kavroscan-test-XXXXXX";
    Path = ::mkdtemp(pattern);
  }
  ~tTempFolder() { std::system(("rm -rf '" + Path + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = Path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

TEST(PosixPlatform, RefusedOpens) {
  tTempFolder folder;
  tSystemPlatform platform;
  tInputKind kind{};
  EXPECT_EQ(platform.OpenForReading(folder.Path + "/missing", kind), ENOENT);
  EXPECT_EQ(platform.OpenForReading(folder.Path, kind), EISDIR);
  EXPECT_EQ(platform.OpenForReading(std::string("a\0b", 3), kind), EINVAL);
  EXPECT_EQ(platform.OpenForReading("", kind), ENOENT);
}

TEST(PosixPlatform, ReadsARegularFileToItsEnd) {
  tTempFolder folder;
  const std::string file = folder.Write("game.prg", std::string("\x20\xB1\xFF\x00\x01", 5));
  tSystemPlatform platform;
  tInputKind kind{};
  ASSERT_EQ(platform.OpenForReading(file, kind), 0);
  EXPECT_EQ(kind, tInputKind::RegularFile);
  std::uint64_t remaining = 0;
  ASSERT_EQ(platform.QueryRemaining(remaining), 0);
  EXPECT_EQ(remaining, 5u);
  std::uint8_t buffer[3];
  std::size_t delivered = 0;
  ASSERT_EQ(platform.ReadBytes(buffer, 3, delivered), 0);
  EXPECT_EQ(delivered, 3u);
  EXPECT_EQ(buffer[1], 0xB1);
  ASSERT_EQ(platform.QueryRemaining(remaining), 0);
  EXPECT_EQ(remaining, 2u);
  std::ofstream(file, std::ios::binary | std::ios::app) << "xyz";  // grows meanwhile
  ASSERT_EQ(platform.QueryRemaining(remaining), 0);
  EXPECT_EQ(remaining, 5u);
  EXPECT_EQ(platform.CloseInput(), 0);
}

TEST(PosixPlatform, DevicesAndPipesAreStreams) {
  tSystemPlatform platform;
  tInputKind kind{};
  ASSERT_EQ(platform.OpenForReading("/dev/null", kind), 0);
  EXPECT_EQ(kind, tInputKind::Stream);
  std::uint8_t buffer[8];
  std::size_t delivered = 1;
  EXPECT_EQ(platform.ReadBytes(buffer, sizeof buffer, delivered), 0);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(platform.CloseInput(), 0);
}

}  // namespace
}  // namespace kavroscan
