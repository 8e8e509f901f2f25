// The operating system on Windows, for both programs: kavroscan's one
// input and standard output (tPlatform) and kavrocheck's folders, files and
// console (tHost), on one set of file and console code. Files are the C
// runtime's descriptors in binary mode, whose failures carry the same errno
// values as on POSIX systems; paths are UTF-8, turned into Windows' wide
// characters; a console gets its own wide-character output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/Host.h"
#include "os/Platform.h"
#include "os/windows/WindowsText.h"

namespace os {

// A file read forward (and at offsets), from its descriptor.
class tWindowsFile final : public tInputFile {
 public:
  tWindowsFile(int fd, std::uint64_t size, bool owned) : Fd(fd), FileSize(size), Owned(owned) {}
  ~tWindowsFile() override;
  tWindowsFile(const tWindowsFile&) = delete;
  tWindowsFile& operator=(const tWindowsFile&) = delete;

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  std::uint64_t Size() const override { return FileSize; }
  bool Seekable() const override { return FileSize > 0; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override;

  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) const;
  // The file's size now, and where the descriptor's read position is.
  int CurrentSize(std::uint64_t& size) const;
  int Position(std::uint64_t& position) const;
  // Closes an owned file and says whether that failed.
  int Close();

 private:
  int Fd;
  std::uint64_t FileSize;
  bool Owned;
};

// The processors in the process's affinity mask, at least 1.
unsigned ProcessorsOfThisProcess();

class tWindowsSystem final : public tPlatform, public tHost {
 public:
  tWindowsSystem();

  // kavroscan's input and output.
  int OpenForReading(std::string_view name, tInputKind& kind) override;
  std::uint64_t SizeAtOpen() const override { return OpenedSize; }
  int QueryRemaining(std::uint64_t& remaining) override;
  int QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) override;
  int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int CloseInput() override;
  bool OutputIsTerminal() override;
  int WriteOutput(const char* data, std::size_t size, std::size_t& written) override;

  // kavrocheck's.
  int TypeOf(const std::string& path, tPathType& type) override;
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override;
  int Open(const std::string& path, std::unique_ptr<tInputFile>& file) override;
  std::unique_ptr<tInputFile> StandardInput() override;
  int WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;
  bool ErrorIsTerminal() override;

  // Both.
  unsigned AvailableProcessors() override;

 private:
  std::unique_ptr<tWindowsFile> Input;
  std::uint64_t OpenedSize = 0;
  bool OutputConsole, ErrorConsole;  // a console window, not a file or pipe
};

}  // namespace os
