#include "os/windows/WindowsHost.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>

#include "os/windows/WindowsFiles.h"
#include "os/windows/WindowsText.h"

namespace os {

using os::Utf8ToWide;
using os::WideToUtf8;

namespace {

class tWindowsFile final : public tInputFile {
 public:
  tWindowsFile(int fd, std::uint64_t size, bool owned) : Fd(fd), FileSize(size), Owned(owned) {}
  ~tWindowsFile() override {
    if (Owned) ::_close(Fd);
  }
  tWindowsFile(const tWindowsFile&) = delete;
  tWindowsFile& operator=(const tWindowsFile&) = delete;

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    const int got = ::_read(Fd, buffer, static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
    if (got < 0) return errno;
    delivered = static_cast<std::size_t>(got);
    return 0;
  }
  std::uint64_t Size() const override { return FileSize; }
  bool Seekable() const override { return FileSize > 0; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override {
    const __int64 at = ::_lseeki64(Fd, offset, whence);
    if (at < 0) return errno;
    position = at;
    return 0;
  }

 private:
  int Fd;
  std::uint64_t FileSize;
  bool Owned;
};

int ErrnoFromLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

tPathType TypeFromMode(unsigned short mode) {
  if ((mode & _S_IFMT) == _S_IFDIR) return tPathType::Folder;
  if ((mode & _S_IFMT) == _S_IFREG) return tPathType::RegularFile;
  return tPathType::Other;
}

int WriteTo(int fd, DWORD handle, bool console, std::string_view text) {
  if (console) {
    std::wstring wide;
    if (!Utf8ToWide(text, wide)) wide.assign(text.begin(), text.end());
    DWORD done = 0;
    return ::WriteConsoleW(::GetStdHandle(handle), wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr) ? 0 : EIO;
  }
  while (!text.empty()) {
    const int put = ::_write(fd, text.data(), static_cast<unsigned>(std::min<std::size_t>(text.size(), INT_MAX)));
    if (put < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool IsConsole(DWORD handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(handle), &mode) != 0;
}

}  // namespace

tWindowsHost::tWindowsHost() : OutputConsole(IsConsole(STD_OUTPUT_HANDLE)), ErrorConsole(IsConsole(STD_ERROR_HANDLE)) {
  for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
}

int tWindowsHost::TypeOf(const std::string& path, tPathType& type) {
  std::wstring wide;
  if (path.find('\0') != std::string::npos || !Utf8ToWide(path, wide)) return EINVAL;
  struct _stat64 info {};
  if (::_wstat64(wide.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tWindowsHost::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
  std::wstring wide;
  if (!Utf8ToWide(path, wide)) return EINVAL;
  if (!wide.empty() && wide.back() != L'/' && wide.back() != L'\\') wide += L'\\';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((wide + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    tPathType type = tPathType::RegularFile;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // Junctions and symbolic links to folders are not followed.
      type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? tPathType::LinkToFolder : tPathType::Folder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      type = tPathType::Other;
    }
    entries.push_back({WideToUtf8(name.c_str()), type});
  } while (::FindNextFileW(search, &found));
  const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : ErrnoFromLastError();
  ::FindClose(search);
  return error;
}

int tWindowsHost::Open(const std::string& path, std::unique_ptr<tInputFile>& file) {
  int fd = -1;
  struct _stat64 info {};
  if (const int error = os::OpenReadOnly(path, fd, info); error != 0) return error;
  const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  file = std::make_unique<tWindowsFile>(fd, regular ? static_cast<std::uint64_t>(info.st_size) : 0, true);
  return 0;
}

std::unique_ptr<tInputFile> tWindowsHost::StandardInput() {
  struct _stat64 info {};
  const bool regular = ::_fstat64(0, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
  return std::make_unique<tWindowsFile>(0, regular ? static_cast<std::uint64_t>(info.st_size) : 0, false);
}

int tWindowsHost::WriteOutput(std::string_view text) { return WriteTo(1, STD_OUTPUT_HANDLE, OutputConsole, text); }

void tWindowsHost::WriteError(std::string_view text) { (void)WriteTo(2, STD_ERROR_HANDLE, ErrorConsole, text); }

bool tWindowsHost::ErrorIsTerminal() { return ErrorConsole; }

unsigned tWindowsHost::AvailableProcessors() { return os::ProcessorsOfThisProcess(); }

}  // namespace os
