#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "os/windows/WindowsSystem.h"

namespace os {

namespace {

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
  if ((mode & _S_IFMT) == _S_IFCHR) return tPathType::CharacterDevice;
  return tPathType::Other;
}

}  // namespace

tSystemHost::tSystemHost() : Consoles{IsConsole(STD_OUTPUT_HANDLE), IsConsole(STD_ERROR_HANDLE)} {
  for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
}

int tSystemHost::TypeOf(const std::string& path, tPathType& type) {
  std::wstring wide;
  if (path.find('\0') != std::string::npos || !Utf8ToWide(path, wide)) return EINVAL;
  struct _stat64 info {};
  if (::_wstat64(wide.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tSystemHost::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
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
      type = tPathType::CharacterDevice;
    }
    entries.push_back({WideToUtf8(name.c_str()), type});
  } while (::FindNextFileW(search, &found));
  const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : ErrnoFromLastError();
  ::FindClose(search);
  return error;
}

// Windows opens no FIFO that waits for a writer: every open returns at once.
int tSystemHost::Open(const std::string& path, bool /*withoutBlocking*/, std::unique_ptr<tInputFile>& file) {
  int fd = -1;
  struct _stat64 info {};
  if (const int error = OpenReadOnly(path, fd, info); error != 0) return error;
  file = std::make_unique<tSystemFile>(fd, RegularSize(info), true, OpenedTypeOf(info));
  return 0;
}

std::unique_ptr<tInputFile> tSystemHost::StandardInput() {
  struct _stat64 info {};
  const bool regular = ::_fstat64(0, &info) == 0 && IsRegular(info);
  return std::make_unique<tSystemFile>(0, regular ? static_cast<std::uint64_t>(info.st_size) : 0, false,
                                       tOpenedType::Stream);
}

int tSystemHost::WriteOutput(std::string_view text) { return WriteAll(1, STD_OUTPUT_HANDLE, Consoles.Output, text); }

void tSystemHost::WriteError(std::string_view text) { (void)WriteAll(2, STD_ERROR_HANDLE, Consoles.Error, text); }

unsigned tSystemHost::AvailableProcessors() { return ProcessorsOfThisProcess(); }

}  // namespace os
