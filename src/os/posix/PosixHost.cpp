#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/posix/PosixSystem.h"

namespace os {

namespace {

tPathType TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return tPathType::Folder;
  if (S_ISREG(mode)) return tPathType::RegularFile;
  if (S_ISCHR(mode)) return tPathType::CharacterDevice;
  if (S_ISBLK(mode)) return tPathType::BlockDevice;
  return tPathType::Other;
}

// The type readdir gives, where it gives one that needs no stat: a link
// is followed and an unknown type looked up.
std::optional<tPathType> TypeFromEntry([[maybe_unused]] const dirent& entry) {
#if defined(DT_UNKNOWN)
  switch (entry.d_type) {
    case DT_DIR: return tPathType::Folder;
    case DT_REG: return tPathType::RegularFile;
    case DT_CHR: return tPathType::CharacterDevice;
    case DT_BLK: return tPathType::BlockDevice;
    case DT_FIFO:
    case DT_SOCK: return tPathType::Other;
    default: break;
  }
#endif
  return std::nullopt;
}

}  // namespace

tSystemHost::tSystemHost() : Consoles{::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1} {}

int tSystemHost::TypeOf(const std::string& path, tPathType& type) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tSystemHost::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return errno;
  const int fd = ::dirfd(folder);
  int error = 0;
  // The first entry is looked up in any case: when that fails for want of
  // search permission, every entry is looked up, and each reports it.
  bool searchable = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const auto known = TypeFromEntry(*entry); known && searchable) {
      entries.push_back({name, *known});
      continue;
    }
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone meanwhile is no failure; a folder without search permission is.
      if (errno != ENOENT) entries.push_back({name, tPathType::Other, errno});
      continue;
    }
    searchable = true;
    tPathType type = TypeFromMode(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
      // A link to a file is checked as the file; one to a folder is not followed.
      struct stat target {};
      if (::fstatat(fd, name.c_str(), &target, 0) != 0) {
        if (errno != ENOENT) entries.push_back({name, tPathType::Other, errno});
        continue;  // dangling
      }
      type = S_ISDIR(target.st_mode) ? tPathType::LinkToFolder : TypeFromMode(target.st_mode);
    }
    entries.push_back({name, type});
  }
  ::closedir(folder);
  return error;
}

int tSystemHost::Open(const std::string& path, bool withoutBlocking, std::unique_ptr<tInputFile>& file) {
  int fd = -1;
  struct stat info {};
  if (const int error = OpenReadOnly(path, fd, info, withoutBlocking); error != 0) return error;
  auto opened = std::make_unique<tSystemFile>(fd, RegularSize(info), true, OpenedTypeOf(info));
  opened->EndAtOpenedSize();  // checks read each file once, front to back
  file = std::move(opened);
  return 0;
}

std::unique_ptr<tInputFile> tSystemHost::StandardInput() {
  struct stat info {};
  const bool known = ::fstat(STDIN_FILENO, &info) == 0;
  return std::make_unique<tSystemFile>(STDIN_FILENO, known ? RegularSize(info) : 0, false, tOpenedType::Stream);
}

int tSystemHost::WriteOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

// As coreutils close standard output: a descriptor that was never open
// held nothing to lose; an interrupted close has closed it all the same.
int tSystemHost::CloseOutput() {
  if (::close(STDOUT_FILENO) == 0 || errno == EBADF || errno == EINTR) return 0;
  return errno;
}

void tSystemHost::WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

unsigned tSystemHost::AvailableProcessors() { return ProcessorsOfThisProcess(); }

namespace {

class tPosixSaveFolder final : public tSaveFolder {
 public:
  explicit tPosixSaveFolder(int fd) : Fd(fd) {}
  tPosixSaveFolder(const tPosixSaveFolder&) = delete;
  tPosixSaveFolder& operator=(const tPosixSaveFolder&) = delete;
  ~tPosixSaveFolder() override { ::close(Fd); }

  int WriteNewFile(const std::string& name, std::span<const std::uint8_t> bytes) override {
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    if (!plain) return EINVAL;
    // Relative to the folder opened at the start; O_EXCL: never an
    // existing file, nor through a link planted in its place.
    const int fd = ::openat(Fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    int error = WriteAll(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlinkat(Fd, name.c_str(), 0);  // no half-written program stays
    return error;
  }

 private:
  int Fd;
};

}  // namespace

int tSystemHost::OpenSaveFolder(const std::string& path, std::unique_ptr<tSaveFolder>& folder) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // Linux refuses a link here as no folder: it is told as the link it is.
    struct stat info {};
    if (error == ENOTDIR && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return ELOOP;
    return error;
  }
  folder = std::make_unique<tPosixSaveFolder>(fd);
  return 0;
}

void tSystemHost::ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

std::optional<std::string> tSystemHost::Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace os
