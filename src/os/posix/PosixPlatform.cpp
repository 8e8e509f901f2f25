/*
 * Opens the input and writes the output on POSIX systems. OpenForReading comes first: it fills
 * Input and sets Position to 0, the point from which QueryRemaining measures.
 */
#include <unistd.h>

#include "os/posix/PosixSystem.h"

namespace os {

tSystemPlatform::tSystemPlatform() : OutputConsole(::isatty(STDOUT_FILENO) == 1) {}

int tSystemPlatform::OpenForReading(std::string_view name, tInputKind& kind) {
  int fd = -1;
  struct stat info {};
  if (const int error = OpenReadOnly(name, fd, info); error != 0) return error;
  Input.emplace(fd, RegularSize(info), true);
  kind = S_ISREG(info.st_mode) ? tInputKind::RegularFile : tInputKind::Stream;
  // 0 for a stream, the same as for an empty regular file; kind tells them apart.
  OpenedSize = RegularSize(info);
  Position = 0;
  return 0;
}

int tSystemPlatform::QueryRemaining(std::uint64_t& remaining) { return QueryRemainingFrom(Position, remaining); }

int tSystemPlatform::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  return WriteSome(STDOUT_FILENO, data, size, written);
}

}  // namespace os
