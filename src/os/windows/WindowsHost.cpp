/*
 * Turns UTF-8 paths into wide characters, calls the C runtime or Win32, and hands failures back as
 * errno values, with 0 for success. The constructor sets binary mode and the two console flags
 * first; WriteOutput and WriteError pass those flags on with each later write. Input is handed out
 * as tSystemFile objects around descriptors. Saving takes two steps: OpenSaveFolder checks a
 * folder and holds it open, then the object it gives creates files relative to that folder's
 * handle until it is destroyed.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>

#include "os/windows/WindowsSystem.h"

namespace os {

namespace {

// No code maps to 0, not even one that means success, so a caller on a failure path can return the
// result as it is.
int ErrnoFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

int ErrnoFromLastError() { return ErrnoFromError(::GetLastError()); }

// The type is a field under _S_IFMT, so it is masked and compared whole. A pipe matches none of
// the three and becomes Other.
tPathType TypeFromMode(unsigned short mode) {
  if ((mode & _S_IFMT) == _S_IFDIR) return tPathType::Folder;
  if ((mode & _S_IFMT) == _S_IFREG) return tPathType::RegularFile;
  if ((mode & _S_IFMT) == _S_IFCHR) return tPathType::CharacterDevice;
  return tPathType::Other;
}

}  // namespace

tSystemHost::tSystemHost() : Consoles{IsConsole(STD_OUTPUT_HANDLE), IsConsole(STD_ERROR_HANDLE)} {
  // In text mode the runtime would write each LF as CR LF and, on input, drop the CR of a CR LF
  // and take Ctrl+Z as the end.
  for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
  // The text report's colours are ANSI sequences, which a console shows
  // as colours only in this mode (Windows 10 and later).
  if (Consoles.Output) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode)) ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

int tSystemHost::TypeOf(const std::string& path, tPathType& type) {
  std::wstring wide;
  // c_str() ends at the first NUL, so without this test "a\0b" would be looked up as "a".
  if (path.find('\0') != std::string::npos || !Utf8ToWide(path, wide)) return EINVAL;
  struct _stat64 info {};
  if (::_wstat64(wide.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tSystemHost::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
  std::wstring wide;
  if (!Utf8ToWide(path, wide)) return EINVAL;
  // "C:\dir" is searched as "C:\dir\*", and a separator already there is not doubled. An empty
  // path stays empty, so the pattern is "*", the current folder.
  if (!wide.empty() && wide.back() != L'/' && wide.back() != L'\\') wide += L'\\';
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((wide + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
  do {
    const std::wstring name = found.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves the search
    // on.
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
  // Read before FindClose, which may change the last error. Entries gathered before a failure stay
  // in the caller's vector.
  const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : ErrnoFromLastError();
  ::FindClose(search);
  return error;
}

// Windows opens no FIFO that waits for a writer: every open returns at once.
int tSystemHost::Open(const std::string& path, bool /*withoutBlocking*/, std::unique_ptr<tInputFile>& file) {
  int fd = -1;
  struct _stat64 info {};
  if (const int error = OpenReadOnly(path, fd, info); error != 0) return error;
  auto opened = std::make_unique<tSystemFile>(fd, RegularSize(info), true, OpenedTypeOf(info));
  opened->EndAtOpenedSize();  // checks read each file once, front to back
  file = std::move(opened);
  return 0;
}

// Input redirected from a regular file keeps its size but is still typed as a stream. A pipe, a
// console or a failed _fstat64 gives size 0.
std::unique_ptr<tInputFile> tSystemHost::StandardInput() {
  struct _stat64 info {};
  const bool regular = ::_fstat64(0, &info) == 0 && IsRegular(info);
  return std::make_unique<tSystemFile>(0, regular ? static_cast<std::uint64_t>(info.st_size) : 0, false,
                                       tOpenedType::Stream);
}

int tSystemHost::WriteOutput(std::string_view text) { return WriteAll(1, STD_OUTPUT_HANDLE, Consoles.Output, text); }

// A descriptor that was never open held nothing to lose.
int tSystemHost::CloseOutput() {
  if (::_close(1) == 0 || errno == EBADF) return 0;
  return errno;
}

void tSystemHost::WriteError(std::string_view text) { (void)WriteAll(2, STD_ERROR_HANDLE, Consoles.Error, text); }

unsigned tSystemHost::AvailableProcessors() { return ProcessorsOfThisProcess(); }

namespace {

constexpr NTSTATUS NameCollision = static_cast<NTSTATUS>(0xC0000035L);  // STATUS_OBJECT_NAME_COLLISION

// Owns the folder handle and closes it once; copying is deleted because two owners would close the
// same handle twice.
class tWindowsSaveFolder final : public tSaveFolder {
 public:
  explicit tWindowsSaveFolder(HANDLE folder) : Folder(folder) {}
  tWindowsSaveFolder(const tWindowsSaveFolder&) = delete;
  tWindowsSaveFolder& operator=(const tWindowsSaveFolder&) = delete;
  ~tWindowsSaveFolder() override { ::CloseHandle(Folder); }

  int WriteNewFile(const std::string& name, std::span<const std::uint8_t> bytes) override {
    std::wstring wide;
    // Only a single name within the folder passes: separators would lead elsewhere and a colon
    // names a stream or drive. The explicit length 4 keeps the NUL in the set of refused
    // characters.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
    // UNICODE_STRING counts bytes in 16 bits: 32767 characters make 65534 bytes, which fits, while
    // 32768 would make 65536 and wrap to 0.
    if (!plain || !Utf8ToWide(name, wide) || wide.size() > 32767) return EINVAL;
    // Made relative to the folder's handle, which the Win32 calls cannot
    // do; FILE_CREATE: never an existing file.
    UNICODE_STRING objectName;
    objectName.Buffer = wide.data();
    objectName.Length = objectName.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, Folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE file = nullptr;
    // DELETE is requested here because the failure path below deletes through this same handle.
    // SYNCHRONIZE is required by the synchronous option, which lets WriteFile run without an
    // OVERLAPPED. Share mode 0 keeps others from opening the file until it is closed.
    const NTSTATUS created = ::NtCreateFile(
        &file, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
        FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    // Tested before the general mapping, where a name already taken would fall to EIO.
    if (created == NameCollision) return EEXIST;
    if (created < 0) return ErrnoFromError(::RtlNtStatusToDosError(created));
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
      // WriteFile takes a 32-bit count, so the data goes in pieces of at most 1 MiB: 2.5 MiB takes
      // pieces of 1, 1 and 0.5 when each is written in full. Empty input skips the loop and leaves
      // an empty file.
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      DWORD written = 0;
      // A write of 0 bytes counts as a failure too; otherwise done would stand still and the loop
      // would not end.
      if (!::WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) {
        error = ErrnoFromLastError();
      }
      done += written;
    }
    if (error != 0) {
      // No half-written program stays: deleted through its own handle.
      FILE_DISPOSITION_INFO dispose{TRUE};
      ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    // The handle is closed on both paths, and a marked file disappears only then. An earlier write
    // error wins over one from closing.
    if (!::CloseHandle(file) && error == 0) error = ErrnoFromLastError();
    return error;
  }

 private:
  HANDLE Folder;
};

}  // namespace

int tSystemHost::OpenSaveFolder(const std::string& path, std::unique_ptr<tSaveFolder>& folder) {
  std::wstring wide;
  if (path.find('\0') != std::string::npos || !Utf8ToWide(path, wide)) return EINVAL;
  // A folder that already exists is fine. A file of that name gives the same error and is refused
  // below with ENOTDIR. Only the last part of the path is created, so a missing parent gives
  // ENOENT.
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return ErrnoFromLastError();
  }
  // The folder itself, not what a reparse point (a link or junction) in
  // its place leads to; held open without FILE_SHARE_DELETE, so that it
  // cannot be renamed or replaced while files are saved in it.
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
  BY_HANDLE_FILE_INFORMATION information;
  int error = 0;
  if (!::GetFileInformationByHandle(handle, &information)) {
    error = ErrnoFromLastError();
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Tested before the directory bit, because a junction carries both attributes.
    error = ELOOP;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ENOTDIR;
  }
  if (error != 0) {
    ::CloseHandle(handle);
    return error;
  }
  // From here the object owns the handle; the failure paths above closed it themselves.
  folder = std::make_unique<tWindowsSaveFolder>(handle);
  return 0;
}

// The Windows heap gives back what is freed by itself.
void tSystemHost::ReturnFreedMemory() {}

std::optional<std::string> tSystemHost::Environment(const char* name) {
  std::wstring wideName;
  if (!Utf8ToWide(name, wideName)) return std::nullopt;
  // With no buffer the call gives the size including the final NUL, with one the length without
  // it: "abc" gives 4, then 3, and the resize drops the extra character.
  const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    // Set but empty, or not set.
    return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(length);
  return WideToUtf8(value.c_str());
}

}  // namespace os
