// The POSIX platform against a real file system.
#include "os/posix/PosixSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavroscan {
using namespace os;
namespace {

// A folder of its own for each test, removed with all its contents when the object goes out of
// scope, also after a failed ASSERT.
struct tTempFolder {
  std::string Path;
  tTempFolder() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/kavroscan-test-XXXXXX";
    Path = ::mkdtemp(pattern);
  }
  ~tTempFolder() { std::system(("rm -rf '" + Path + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = Path + "/" + name;
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file closed before its path is returned. An existing file of that name is overwritten.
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
  // The explicit length keeps the zero byte inside the name. A C string would end there, so the
  // platform must refuse the name instead of opening "a".
  EXPECT_EQ(platform.OpenForReading(std::string("a\0b", 3), kind), EINVAL);
  EXPECT_EQ(platform.OpenForReading("", kind), ENOENT);
}

TEST(PosixPlatform, ReadsARegularFileToItsEnd) {
  tTempFolder folder;
  // The length is given because the fourth byte is zero and would otherwise end the string.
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
  // Three of the five bytes are read, which leaves two. Appending three more makes it five again,
  // so the answer must follow the file's present size and not the one at opening.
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
  // Starts at 1 so that the zero checked below must have been written by the call. Status 0 with
  // nothing delivered is how the end of a stream shows.
  std::size_t delivered = 1;
  EXPECT_EQ(platform.ReadBytes(buffer, sizeof buffer, delivered), 0);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(platform.CloseInput(), 0);
}

// Collections' files are read front to back once: a read that comes
// short at the opened size is the end, without a read that returns
// nothing; a file that grew after opening is read on, and one moved back
// in is read again.
TEST(PosixHost, OpenedFilesEndAtTheirSize) {
  tTempFolder folder;
  const std::string file = folder.Write("game.prg", "0123456789");
  tSystemHost host;
  std::unique_ptr<tInputFile> opened;
  ASSERT_EQ(host.Open(file, true, opened), 0);
  std::uint8_t buffer[16];
  std::size_t delivered = 0;
  ASSERT_EQ(opened->Read(buffer, 4, delivered), 0);  // full: not the end yet
  EXPECT_EQ(delivered, 4u);
  std::ofstream(file, std::ios::binary | std::ios::app) << "ab";  // grows
  // Of the 10 bytes at opening, 6 are left. Getting all 8 shows that the opened size does not cap
  // a read.
  ASSERT_EQ(opened->Read(buffer, 8, delivered), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), delivered), "456789ab");
  ASSERT_EQ(opened->Read(buffer, sizeof buffer, delivered), 0);
  EXPECT_EQ(delivered, 0u);
  std::int64_t position = -1;
  // Going back must also clear an end already reached, or the next read would deliver nothing.
  ASSERT_EQ(opened->Seek(0, SEEK_SET, position), 0);
  ASSERT_EQ(opened->Read(buffer, sizeof buffer, delivered), 0);  // short, at the opened size
  EXPECT_EQ(delivered, 12u);
  ASSERT_EQ(opened->Read(buffer, sizeof buffer, delivered), 0);
  EXPECT_EQ(delivered, 0u);

  // The same pointer takes the new file, replacing the one read above. An empty file is at its end
  // from the first read.
  ASSERT_EQ(host.Open(folder.Write("empty.prg", ""), true, opened), 0);
  ASSERT_EQ(opened->Read(buffer, sizeof buffer, delivered), 0);
  EXPECT_EQ(delivered, 0u);
}

// Types come from the listing where it gives them; links and entries
// that cannot be looked up still are.
TEST(PosixHost, ListsAFolderByType) {
  tTempFolder folder;
  folder.Write("a.prg", "x");
  ASSERT_EQ(::mkdir((folder.Path + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((folder.Path + "/pipe").c_str(), 0644), 0);
  // Link targets are relative, so they resolve against the folder that holds the link, not the
  // test's working directory.
  ASSERT_EQ(::symlink("a.prg", (folder.Path + "/link.prg").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (folder.Path + "/linked").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (folder.Path + "/dangling").c_str()), 0);
  tSystemHost host;
  std::vector<tFolderEntry> entries;
  ASSERT_EQ(host.ListFolder(folder.Path, entries), 0);
  // Keyed by name, because the order in which a folder lists its entries is not fixed.
  std::map<std::string, tPathType> types;
  for (const tFolderEntry& entry : entries) {
    EXPECT_EQ(entry.Error, 0) << entry.Name;
    types[entry.Name] = entry.Type;
  }
  // The whole map is compared, so an extra entry fails as well: "dangling" must be left out, and
  // so must "." and "..". A link to a file counts as a regular file, while a link to a folder
  // keeps a type of its own.
  const std::map<std::string, tPathType> expected{{"a.prg", tPathType::RegularFile},
                                                  {"sub", tPathType::Folder},
                                                  {"pipe", tPathType::Other},
                                                  {"link.prg", tPathType::RegularFile},
                                                  {"linked", tPathType::LinkToFolder}};
  EXPECT_EQ(types, expected);
}

// The folder is opened once: files are made in it however its path is
// changed during the run, never through a link in its place, and never
// over a file that is there.
TEST(PosixHost, SavesInTheFolderItOpened) {
  tTempFolder temp;
  const std::string out = temp.Path + "/out";
  const std::string elsewhere = temp.Path + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  tSystemHost host;
  std::unique_ptr<tSaveFolder> folder;
  ASSERT_EQ(host.OpenSaveFolder(out, folder), 0);  // made
  const std::uint8_t bytes[] = {0x01, 0x08};
  ASSERT_EQ(folder->WriteNewFile("a.prg", bytes), 0);
  EXPECT_EQ(folder->WriteNewFile("a.prg", bytes), EEXIST);
  ASSERT_EQ(::rename(out.c_str(), (temp.Path + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), out.c_str()), 0);
  ASSERT_EQ(folder->WriteNewFile("b.prg", bytes), 0);
  struct stat info {};
  EXPECT_EQ(::stat((temp.Path + "/moved/b.prg").c_str(), &info), 0);
  EXPECT_NE(::stat((elsewhere + "/b.prg").c_str(), &info), 0);
  ASSERT_EQ(::symlink("b.prg", (temp.Path + "/moved/c.prg").c_str()), 0);
  EXPECT_EQ(folder->WriteNewFile("c.prg", bytes), EEXIST);  // a planted link is taken, not followed
  for (const char* bad : {"", ".", "..", "sub/d.prg"}) EXPECT_EQ(folder->WriteNewFile(bad, bytes), EINVAL) << bad;

  std::unique_ptr<tSaveFolder> linked;
  EXPECT_EQ(host.OpenSaveFolder(out, linked), ELOOP);
  EXPECT_EQ(host.OpenSaveFolder(temp.Write("file", "x"), linked), ENOTDIR);
  EXPECT_EQ(linked, nullptr);
}

}  // namespace
}  // namespace kavroscan
