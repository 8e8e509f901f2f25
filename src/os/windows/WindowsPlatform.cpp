#include "os/windows/WindowsPlatform.h"

#include "os/windows/WindowsFiles.h"
#include "os/windows/WindowsText.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>

namespace os {

tWindowsPlatform::tWindowsPlatform() {
  DWORD mode = 0;
  Console = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  // Bytes go out unchanged: no LF becomes CR LF, so every line ends in
  // exactly the CR LF the program writes.
  ::_setmode(1, _O_BINARY);
}

int tWindowsPlatform::OpenForReading(std::string_view name, tInputKind& kind) {
  int fd = -1;
  struct _stat64 info {};
  if (const int error = OpenReadOnly(name, fd, info); error != 0) return error;
  kind = (info.st_mode & _S_IFMT) == _S_IFREG ? tInputKind::RegularFile : tInputKind::Stream;
  OpenedSize = kind == tInputKind::RegularFile ? static_cast<std::uint64_t>(info.st_size) : 0;
  Fd = fd;
  return 0;
}

int tWindowsPlatform::QueryRemaining(std::uint64_t& remaining) {
  struct _stat64 info {};
  if (::_fstat64(Fd, &info) != 0) return errno;
  const __int64 position = ::_telli64(Fd);
  if (position < 0) return errno;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto at = static_cast<std::uint64_t>(position);
  remaining = size > at ? size - at : 0;
  return 0;
}

int tWindowsPlatform::QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) {
  struct _stat64 info {};
  if (::_fstat64(Fd, &info) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  remaining = size > position ? size - position : 0;
  return 0;
}

int tWindowsPlatform::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  // A positional read on the file's handle; the descriptor's own position
  // is not used while the file is read this way.
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30)), &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) {
      delivered = 0;
      return 0;
    }
    return EIO;
  }
  delivered = got;
  return 0;
}

unsigned tWindowsPlatform::AvailableProcessors() { return ProcessorsOfThisProcess(); }

int tWindowsPlatform::ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  const int got = ::_read(Fd, buffer, static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
  if (got < 0) return errno;
  delivered = static_cast<std::size_t>(got);
  return 0;
}

int tWindowsPlatform::CloseInput() {
  const int fd = Fd;
  Fd = -1;
  return ::_close(fd) == 0 ? 0 : errno;
}

bool tWindowsPlatform::OutputIsTerminal() { return Console; }

int tWindowsPlatform::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  if (Console) {
    // A console shows UTF-16; the program's text is ASCII and the file name
    // UTF-8. A terminal gets whole lines, so no character is ever split.
    std::wstring wide;
    if (!Utf8ToWide({data, size}, wide)) wide.assign(data, data + size);
    DWORD done = 0;
    if (!::WriteConsoleW(::GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()), &done,
                         nullptr)) {
      return EIO;
    }
    written = size;
    return 0;
  }
  const int put = ::_write(1, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  if (put < 0) return errno;
  written = static_cast<std::size_t>(put);
  return 0;
}

}  // namespace os
