// kavrocheck's host on Windows: wide-character paths, the C runtime's file
// descriptors in binary mode (errno values as on POSIX), and the console's
// own output when standard output or standard error is a console.
#pragma once

#include "os/Host.h"

namespace os {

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
