// The platform on Linux, macOS and other POSIX systems.
#pragma once

#include <cstdint>

#include "os/Platform.h"

namespace os {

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
  int Fd = -1;
  std::uint64_t Position = 0;  // the file is only ever read forward from 0
  std::uint64_t OpenedSize = 0;
};

}  // namespace os
