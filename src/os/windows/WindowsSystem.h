// The operating system on Windows, for both programs: kavroscan's one
// input and standard output (tWindowsPlatform) and kavrocheck's folders,
// files and console (tWindowsHost), on one file class and one console
// writer; each program's class has a file of its own. Files are the C
// runtime's descriptors in binary mode, whose failures carry the same errno
// values as on POSIX systems; paths are UTF-8, turned into Windows' wide
// characters; a console gets its own wide-character output.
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
#include "os/windows/WindowsText.h"

namespace os {

// The processors in the process's affinity mask, at least 1.
unsigned ProcessorsOfThisProcess();

// Opens an existing file by its UTF-8 name for reading only; gives 0, the
// descriptor and what _fstat64 says of it, or the C runtime's error number.
int OpenReadOnly(std::string_view name, int& fd, struct _stat64& info);
bool IsRegular(const struct _stat64& info);
std::uint64_t RegularSize(const struct _stat64& info);  // 0 unless regular

// Whether the standard handle (STD_OUTPUT_HANDLE, ...) is a console window.
bool IsConsole(unsigned long handle);
// One write to descriptor fd, or through the console when it is one; may
// write fewer bytes. And all of text, or an error.
int WriteSome(int fd, unsigned long handle, bool console, const char* data, std::size_t size, std::size_t& written);
int WriteAll(int fd, unsigned long handle, bool console, std::string_view text);

// kavroscan's input and output.
class tWindowsPlatform final : public tPlatform {
 public:
  tWindowsPlatform();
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
  std::uint64_t OpenedSize = 0;
  bool OutputConsole;  // standard output is a console window, not a file or pipe
};

// kavrocheck's folders, files and console.
class tWindowsHost final : public tHost {
 public:
  tWindowsHost();
  int TypeOf(const std::string& path, tPathType& type) override;
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override;
  int Open(const std::string& path, std::unique_ptr<tInputFile>& file) override;
  std::unique_ptr<tInputFile> StandardInput() override;
  int WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;
  bool ErrorIsTerminal() override;
  unsigned AvailableProcessors() override;

 private:
  bool OutputConsole, ErrorConsole;
};

}  // namespace os
