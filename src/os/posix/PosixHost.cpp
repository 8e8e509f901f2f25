#include "os/posix/PosixHost.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix/PosixFiles.h"

namespace os {

namespace {

class tPosixFile final : public tInputFile {
 public:
  tPosixFile(int fd, std::uint64_t size, bool owned) : Fd(fd), FileSize(size), Owned(owned) {}
  ~tPosixFile() override {
    if (Owned) ::close(Fd);  // read only: nothing to lose
  }
  tPosixFile(const tPosixFile&) = delete;
  tPosixFile& operator=(const tPosixFile&) = delete;

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    return os::ReadSome(Fd, buffer, capacity, delivered);
  }
  std::uint64_t Size() const override { return FileSize; }
  bool Seekable() const override { return FileSize > 0; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override {
    const off_t at = ::lseek(Fd, static_cast<off_t>(offset), whence);
    if (at < 0) return errno;
    position = at;
    return 0;
  }

 private:
  int Fd;
  std::uint64_t FileSize;
  bool Owned;
};

tPathType TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return tPathType::Folder;
  if (S_ISREG(mode)) return tPathType::RegularFile;
  return tPathType::Other;
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace

int tPosixHost::TypeOf(const std::string& path, tPathType& type) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tPosixHost::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return errno;
  const int fd = ::dirfd(folder);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    tPathType type = TypeFromMode(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
      // A link to a file is checked as the file; one to a folder is not followed.
      struct stat target {};
      if (::fstatat(fd, name.c_str(), &target, 0) != 0) continue;  // dangling
      type = S_ISDIR(target.st_mode) ? tPathType::LinkToFolder : TypeFromMode(target.st_mode);
    }
    entries.push_back({name, type});
  }
  ::closedir(folder);
  return error;
}

int tPosixHost::Open(const std::string& path, std::unique_ptr<tInputFile>& file) {
  int fd = -1;
  struct stat info {};
  if (const int error = os::OpenReadOnly(path, fd, info); error != 0) return error;
  file = std::make_unique<tPosixFile>(fd, S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0, true);
  return 0;
}

std::unique_ptr<tInputFile> tPosixHost::StandardInput() {
  struct stat info {};
  const bool regular = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
  return std::make_unique<tPosixFile>(STDIN_FILENO, regular ? static_cast<std::uint64_t>(info.st_size) : 0, false);
}

int tPosixHost::WriteOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void tPosixHost::WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

bool tPosixHost::ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned tPosixHost::AvailableProcessors() { return os::ProcessorsOfThisProcess(); }

}  // namespace os
