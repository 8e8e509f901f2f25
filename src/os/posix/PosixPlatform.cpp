#include <unistd.h>

#include "os/posix/PosixSystem.h"

namespace os {

int tPosixPlatform::OpenForReading(std::string_view name, tInputKind& kind) {
  int fd = -1;
  struct stat info {};
  if (const int error = OpenReadOnly(name, fd, info); error != 0) return error;
  Input.emplace(fd, RegularSize(info), true);
  kind = S_ISREG(info.st_mode) ? tInputKind::RegularFile : tInputKind::Stream;
  OpenedSize = RegularSize(info);
  Position = 0;
  return 0;
}

int tPosixPlatform::QueryRemaining(std::uint64_t& remaining) { return QueryRemainingFrom(Position, remaining); }

int tPosixPlatform::QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) {
  std::uint64_t size = 0;
  if (const int error = Input->CurrentSize(size); error != 0) return error;
  remaining = size > position ? size - position : 0;
  return 0;
}

int tPosixPlatform::ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  if (const int error = Input->Read(buffer, capacity, delivered); error != 0) return error;
  Position += delivered;
  return 0;
}

int tPosixPlatform::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return Input->ReadAt(offset, buffer, capacity, delivered);
}

int tPosixPlatform::CloseInput() {
  const int error = Input->Close();
  Input.reset();
  return error;
}

bool tPosixPlatform::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int tPosixPlatform::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  return WriteSome(STDOUT_FILENO, data, size, written);
}

unsigned tPosixPlatform::AvailableProcessors() { return ProcessorsOfThisProcess(); }

}  // namespace os
