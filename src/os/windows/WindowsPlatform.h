// The platform on Windows: the C runtime's file descriptors in binary mode,
// whose failures carry the same errno values as on POSIX systems, and the
// console's own wide-character output when standard output is a console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/Platform.h"
#include "os/windows/WindowsText.h"

namespace os {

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
  int Fd = -1;
  std::uint64_t OpenedSize = 0;
  bool Console;  // standard output is a console window, not a file or pipe
};

}  // namespace os
