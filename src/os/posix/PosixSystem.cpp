/*
 * Reads files, lists folders and writes to the standard streams with POSIX calls, giving 0 for
 * success and an errno value for failure. Both ways of opening a file go through OpenReadOnly,
 * which wraps the descriptor in a tPosixFile that closes it. OpenForReading keeps that file in
 * Input and ReadBytes counts its progress in Position, while Open hands the file to the caller.
 * OpenForReading must succeed before Input is read, measured or closed, and CloseInput ends its
 * use.
 */
#include "os/posix/PosixSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace os {

namespace {

// A system call, again as long as a signal interrupts it.
template <class tCall>
auto Uninterrupted(tCall call) {
  // Takes the call's own type, since open gives an int but read and write an ssize_t.
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// A read or write's count as 0 and bytes done, or its error number.
int Done(ssize_t count, std::size_t& done) {
  // done stays untouched on failure, so callers must look at the error first.
  if (count < 0) return errno;
  done = static_cast<std::size_t>(count);
  return 0;
}

// One write; may write fewer bytes.
int WriteSome(int fd, const char* data, std::size_t size, std::size_t& written) {
  return Done(Uninterrupted([&] { return ::write(fd, data, size); }), written);
}

int WriteAll(int fd, std::string_view text) {
  // If a write takes 4 of 10 bytes, the next turn offers the remaining 6. Empty text makes no
  // system call.
  while (!text.empty()) {
    std::size_t written = 0;
    if (const int error = WriteSome(fd, text.data(), text.size(), written); error != 0) return error;
    text.remove_prefix(written);
  }
  return 0;
}

// A symbolic link's own mode gives Other, which is why ListFolder looks a link up a second time.
tPathType TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return tPathType::Folder;
  if (S_ISREG(mode)) return tPathType::RegularFile;
  return tPathType::Other;
}

std::uint64_t RegularSize(const struct stat& info) {
  return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

tPosixFile::~tPosixFile() { (void)Close(); }  // read only: nothing to lose

int tPosixFile::Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return Done(Uninterrupted([&] { return ::read(Fd, buffer, capacity); }), delivered);
}

// pread leaves the descriptor's position alone, so these reads do not disturb the sequence of Read
// calls.
int tPosixFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity,
                       std::size_t& delivered) const {
  return Done(Uninterrupted([&] { return ::pread(Fd, buffer, capacity, static_cast<off_t>(offset)); }), delivered);
}

// whence is lseek's SEEK_ value, and position comes back counted from the start of the file. A
// pipe cannot seek and gives ESPIPE.
int tPosixFile::Seek(std::int64_t offset, int whence, std::int64_t& position) {
  const off_t at = ::lseek(Fd, static_cast<off_t>(offset), whence);
  if (at < 0) return errno;
  position = at;
  return 0;
}

// Asks fstat anew at each call, so growth or truncation since the open shows.
int tPosixFile::CurrentSize(std::uint64_t& size) const {
  struct stat info {};
  if (::fstat(Fd, &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int tPosixFile::Close() {
  // A borrowed descriptor, such as standard input, stays open and the call still reports success.
  if (!Owned) return 0;
  // Cleared before the close, because the destructor calls Close again and the number may by then
  // belong to another open file.
  Owned = false;
  // After close fails with EINTR the descriptor's state is unspecified;
  // it is reported like any other failure and not closed again.
  return ::close(Fd) == 0 ? 0 : errno;
}

// file is set only on success; each failure after the open closes the descriptor first.
int OpenReadOnly(std::string_view name, std::unique_ptr<tPosixFile>& file, struct stat& info) {
  if (name.find('\0') != std::string_view::npos) return EINVAL;  // no such path can exist
  // A string_view need not end in a NUL, which open requires.
  const std::string path(name);
  // O_NOCTTY keeps an opened terminal from becoming the controlling one; O_CLOEXEC keeps the
  // descriptor from programs started by exec.
  const int opened = Uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (opened < 0) return errno;
  if (::fstat(opened, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(opened);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(opened);
    return EISDIR;
  }
  file = std::make_unique<tPosixFile>(opened, RegularSize(info), true);
  return 0;
}

unsigned ProcessorsOfThisProcess() {
#if defined(__linux__)
  // glibc's hardware_concurrency counts every online processor instead.
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than cpu_set_t; the general count below then
  // serves.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  // The library gives 0 when it cannot tell.
  return count == 0 ? 1 : count;
}

int tPosixSystem::OpenForReading(std::string_view name, tInputKind& kind) {
  struct stat info {};
  if (const int error = OpenReadOnly(name, Input, info); error != 0) return error;
  kind = S_ISREG(info.st_mode) ? tInputKind::RegularFile : tInputKind::Stream;
  OpenedSize = RegularSize(info);
  Position = 0;
  return 0;
}

int tPosixSystem::QueryRemaining(std::uint64_t& remaining) { return QueryRemainingFrom(Position, remaining); }

int tPosixSystem::QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) {
  std::uint64_t size = 0;
  if (const int error = Input->CurrentSize(size); error != 0) return error;
  // A file cut shorter than the position gives 0 instead of wrapping round: size 100 at position
  // 30 leaves 70, at position 120 leaves 0.
  remaining = size > position ? size - position : 0;
  return 0;
}

int tPosixSystem::ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  if (const int error = Input->Read(buffer, capacity, delivered); error != 0) return error;
  // Advances by what arrived, not by what was asked for. ReadAt leaves Position alone.
  Position += delivered;
  return 0;
}

int tPosixSystem::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return Input->ReadAt(offset, buffer, capacity, delivered);
}

int tPosixSystem::CloseInput() {
  // Closed explicitly to keep the error, which the destructor run by reset would drop.
  const int error = Input->Close();
  Input.reset();
  return error;
}

bool tPosixSystem::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int tPosixSystem::WriteOutput(const char* data, std::size_t size, std::size_t& written) {
  return WriteSome(STDOUT_FILENO, data, size, written);
}

int tPosixSystem::TypeOf(const std::string& path, tPathType& type) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  type = TypeFromMode(info.st_mode);
  return 0;
}

int tPosixSystem::ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return errno;
  // Belongs to folder: closedir closes it too.
  const int fd = ::dirfd(folder);
  int error = 0;
  for (;;) {
    // readdir gives null both at the end and on failure; only errno tells them apart, and it is
    // not cleared by success.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    // Copied, as the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Looked up relative to the open folder, so no path has to be joined, and a link is seen as a
    // link.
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
  // Entries gathered before a failed readdir stay in the list.
  return error;
}

int tPosixSystem::Open(const std::string& path, std::unique_ptr<tInputFile>& file) {
  std::unique_ptr<tPosixFile> opened;
  struct stat info {};
  if (const int error = OpenReadOnly(path, opened, info); error != 0) return error;
  file = std::move(opened);
  return 0;
}

std::unique_ptr<tInputFile> tPosixSystem::StandardInput() {
  struct stat info {};
  const bool known = ::fstat(STDIN_FILENO, &info) == 0;
  // false leaves standard input open when the object goes away.
  return std::make_unique<tPosixFile>(STDIN_FILENO, known ? RegularSize(info) : 0, false);
}

int tPosixSystem::WriteOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void tPosixSystem::WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

bool tPosixSystem::ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned tPosixSystem::AvailableProcessors() { return ProcessorsOfThisProcess(); }

}  // namespace os
