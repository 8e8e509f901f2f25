#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "os/windows/WindowsSystem.h"

namespace os {

tSystemPlatform::tSystemPlatform() : OutputConsole(IsConsole(STD_OUTPUT_HANDLE)) {
  // Bytes go out unchanged: no LF becomes CR LF, so every line ends in
  // exactly the CR LF the program writes.
  ::_setmode(1, _O_BINARY);
}

int tSystemPlatform::OpenForReading(std::string_view name, tInputKind& kind) {
  int fd = -1;
  struct _stat64 info {};
  if (const int error = OpenReadOnly(name, fd, info); error != 0) return error;
  Input.emplace(fd, RegularSize(info), true);
  kind = IsRegular(info) ? tInputKind::RegularFile : tInputKind::Stream;
  OpenedSize = RegularSize(info);
  Position = 0;
  return 0;
}

int tSystemPlatform::QueryRemaining(std::uint64_t& remaining) {
  std::uint64_t size = 0, at = 0;
  if (const int error = Input->CurrentSize(size); error != 0) return error;
  if (const int error = Input->Position(at); error != 0) return error;
  remaining = size > at ? size - at : 0;
  return 0;
}

int tSystemPlatform::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  return WriteSome(1, STD_OUTPUT_HANDLE, OutputConsole, data, size, written);
}

}  // namespace os
