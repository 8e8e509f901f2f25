#include "os/windows/WindowsFiles.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <string>

#include "os/windows/WindowsText.h"

namespace os {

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

unsigned ProcessorsOfThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return 1;
}

}  // namespace os
