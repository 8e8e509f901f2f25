// The operating system as each program uses it: kavroscan's one input and
// standard output (tSystemPlatform) and kavrocheck's folders, files and
// console (tSystemHost). Declared once; posix/ and windows/ implement them
// on their system's file class and console writer, each program's class in
// a file of its own, so that kavroscan links nothing of kavrocheck's.
#pragma once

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

// The processors in the process's affinity mask (taskset, cpusets, the
// Windows affinity), at least 1.
unsigned ProcessorsOfThisProcess();

class tSystemPlatform final : public tPlatform {
 public:
  tSystemPlatform();
  int OpenForReading(std::string_view name, tInputKind& kind) override;
  std::uint64_t SizeAtOpen() const override { return OpenedSize; }
  int QueryRemaining(std::uint64_t& remaining) override;
  int QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) override;
  int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  int CloseInput() override;
  unsigned AvailableProcessors() override;
  bool OutputIsTerminal() override { return OutputConsole; }
  int WriteOutput(const char* data, std::size_t size, std::size_t& written) override;

 private:
  std::optional<tSystemFile> Input;  // held in place: kavroscan allocates nothing for it
  std::uint64_t Position = 0;        // bytes read forward from 0
  std::uint64_t OpenedSize = 0;
  bool OutputConsole;  // standard output is a terminal, not a file or pipe
};

class tSystemHost final : public tHost {
 public:
  tSystemHost();
  int TypeOf(const std::string& path, tPathType& type) override;
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override;
  int Open(const std::string& path, bool withoutBlocking, std::unique_ptr<tInputFile>& file) override;
  std::unique_ptr<tInputFile> StandardInput() override;
  int WriteOutput(std::string_view text) override;
  int CloseOutput() override;
  void WriteError(std::string_view text) override;
  bool ErrorIsTerminal() override { return Consoles.Error; }
  bool OutputIsTerminal() override { return Consoles.Output; }
  int OpenSaveFolder(const std::string& path, std::unique_ptr<tSaveFolder>& folder) override;
  std::optional<std::string> Environment(const char* name) override;
  unsigned AvailableProcessors() override;
  void ReturnFreedMemory() override;

 private:
  struct {
    bool Output, Error;  // standard output and error are terminals
  } Consoles;
};

}  // namespace os
