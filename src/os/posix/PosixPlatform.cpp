#include "os/posix/PosixPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix/PosixFiles.h"

namespace os {

int tPosixPlatform::OpenForReading(std::string_view name, tInputKind& kind) {
  int fd = -1;
  struct stat info {};
  if (const int error = OpenReadOnly(name, fd, info); error != 0) return error;
  kind = S_ISREG(info.st_mode) ? tInputKind::RegularFile : tInputKind::Stream;
  OpenedSize = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  Fd = fd;
  Position = 0;
  return 0;
}

int tPosixPlatform::QueryRemaining(std::uint64_t& remaining) { return QueryRemainingFrom(Position, remaining); }

int tPosixPlatform::QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) {
  struct stat info {};
  if (::fstat(Fd, &info) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  remaining = size > position ? size - position : 0;
  return 0;
}

int tPosixPlatform::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return ReadSomeAt(Fd, offset, buffer, capacity, delivered);
}

unsigned tPosixPlatform::AvailableProcessors() { return ProcessorsOfThisProcess(); }

int tPosixPlatform::ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  if (const int error = ReadSome(Fd, buffer, capacity, delivered); error != 0) return error;
  Position += delivered;
  return 0;
}

int tPosixPlatform::CloseInput() {
  const int fd = Fd;
  Fd = -1;
  // After close fails with EINTR the descriptor's state is unspecified;
  // it is reported like any other failure and not closed again.
  return ::close(fd) == 0 ? 0 : errno;
}

bool tPosixPlatform::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int tPosixPlatform::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  ssize_t put;
  do {
    put = ::write(STDOUT_FILENO, data, size);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return errno;
  written = static_cast<std::size_t>(put);
  return 0;
}

}  // namespace os
