// The operating system on Linux, macOS and other POSIX systems, for both
// programs: kavroscan's one input and standard output (tPosixPlatform) and
// kavrocheck's folders, files and console (tPosixHost), on one file class
// and one console writer. Each program's class has a file of its own, so
// that kavroscan links nothing of kavrocheck's.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/Host.h"
#include "os/Platform.h"
#include "os/SystemFile.h"

namespace os {

// Opens an existing file for reading only, without changing it or taking
// a lock; a directory is refused (EISDIR). Gives 0, the descriptor and what
// fstat says of it, or the error number.
int OpenReadOnly(std::string_view name, int& fd, struct stat& info);

// The processors in the process's affinity mask (taskset, cpusets), at
// least 1.
unsigned ProcessorsOfThisProcess();

// One write; may write fewer bytes. And all of text, or an error.
int WriteSome(int fd, const char* data, std::size_t size, std::size_t& written);
int WriteAll(int fd, std::string_view text);

// The size of a regular file, else 0.
std::uint64_t RegularSize(const struct stat& info);

// kavroscan's input and output.
class tPosixPlatform final : public tPlatform {
 public:
  int OpenForReading(std::string_view name, tInputKind& kind) override;
  std::uint64_t SizeAtOpen() const override { return OpenedSize; }
  int QueryRemaining(std::uint64_t& remaining) override;
  int QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) override;
  int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int CloseInput() override;
  unsigned AvailableProcessors() override;
  bool OutputIsTerminal() override;
  int WriteOutput(const char* data, std::size_t size, std::size_t& written) override;

 private:
  std::optional<tSystemFile> Input;  // held in place: kavroscan allocates nothing for it
  std::uint64_t Position = 0;       // the input is only ever read forward from 0
  std::uint64_t OpenedSize = 0;
};

// kavrocheck's folders, files and console.
class tPosixHost final : public tHost {
 public:
  int TypeOf(const std::string& path, tPathType& type) override;
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override;
  int Open(const std::string& path, std::unique_ptr<tInputFile>& file) override;
  std::unique_ptr<tInputFile> StandardInput() override;
  int WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;
  bool ErrorIsTerminal() override;
  unsigned AvailableProcessors() override;
};

}  // namespace os
