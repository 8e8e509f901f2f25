#include "os/windows/WindowsSystem.h"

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

bool IsRegular(const struct _stat64& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }

tOpenedType OpenedTypeOf(const struct _stat64& info) {
  if (IsRegular(info)) return tOpenedType::RegularFile;
  if ((info.st_mode & _S_IFMT) == _S_IFCHR) return tOpenedType::CharacterDevice;
  return tOpenedType::Stream;
}

bool IsConsole(DWORD handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(handle), &mode) != 0;
}

// One write; may write fewer bytes. A console shows UTF-16: the programs'
// text is ASCII and names are UTF-8, and a console gets whole lines, so no
// character is ever split.
int WriteSome(int fd, DWORD handle, bool console, const char* data, std::size_t size, std::size_t& written) {
  if (console) {
    std::wstring wide;
    if (!Utf8ToWide({data, size}, wide)) wide.assign(data, data + size);
    DWORD done = 0;
    if (!::WriteConsoleW(::GetStdHandle(handle), wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr)) {
      return EIO;
    }
    written = size;
    return 0;
  }
  const int put = ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  if (put < 0) return errno;
  written = static_cast<std::size_t>(put);
  return 0;
}

int WriteAll(int fd, DWORD handle, bool console, std::string_view text) {
  while (!text.empty()) {
    std::size_t written = 0;
    if (const int error = WriteSome(fd, handle, console, text.data(), text.size(), written); error != 0) return error;
    text.remove_prefix(written);
  }
  return 0;
}

// Opens an existing file by its UTF-8 name for reading only, in binary
// mode, while other programs may go on reading and writing it; a folder is
// refused (EISDIR). Gives 0, the descriptor and what _fstat64 says of it, or
// the C runtime's error number.
int OpenReadOnly(std::string_view name, int& fd, struct _stat64& info) {
  std::wstring wide;
  if (name.find('\0') != std::string_view::npos || !Utf8ToWide(name, wide)) return EINVAL;
  int opened = -1;
  if (const errno_t error = ::_wsopen_s(&opened, wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
      error != 0) {
    return error;
  }
  if (::_fstat64(opened, &info) != 0) {
    const int error = errno;
    ::_close(opened);
    return error;
  }
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
    ::_close(opened);
    return EISDIR;
  }
  fd = opened;
  return 0;
}

std::uint64_t RegularSize(const struct _stat64& info) {
  return IsRegular(info) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

tSystemFile::~tSystemFile() { (void)Close(); }

int tSystemFile::ReadSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  const int got = ::_read(Fd, buffer, static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
  if (got < 0) return errno;
  delivered = static_cast<std::size_t>(got);
  return 0;
}

int tSystemFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity,
                         std::size_t& delivered) const {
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

int tSystemFile::MoveTo(std::int64_t offset, int whence, std::int64_t& position) {
  const __int64 at = ::_lseeki64(Fd, offset, whence);
  if (at < 0) return errno;
  position = at;
  return 0;
}

int tSystemFile::CurrentSize(std::uint64_t& size) const {
  struct _stat64 info {};
  if (::_fstat64(Fd, &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int tSystemFile::Position(std::uint64_t& position) const {
  const __int64 at = ::_telli64(Fd);
  if (at < 0) return errno;
  position = static_cast<std::uint64_t>(at);
  return 0;
}

int tSystemFile::Close() {
  if (!Owned) return 0;
  Owned = false;
  return ::_close(Fd) == 0 ? 0 : errno;
}

unsigned ProcessorsOfThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return 1;
}

}  // namespace os
