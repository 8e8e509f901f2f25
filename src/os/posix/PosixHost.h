// kavrocheck's host on POSIX systems (Linux, macOS).
#pragma once

#include "os/Host.h"

namespace os {

// Puts path lookup, folder listing, file opening, the standard streams and the processor count
// behind the tHost interface, so a caller holding a tHost needs no POSIX call; the class declares
// no state of its own.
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
