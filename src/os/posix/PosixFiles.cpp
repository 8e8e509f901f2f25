#include "os/posix/PosixSystem.h"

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
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// A read or write's count as 0 and bytes done, or its error number.
int Done(ssize_t count, std::size_t& done) {
  if (count < 0) return errno;
  done = static_cast<std::size_t>(count);
  return 0;
}

}  // namespace

int WriteSome(int fd, const char* data, std::size_t size, std::size_t& written) {
  return Done(Uninterrupted([&] { return ::write(fd, data, size); }), written);
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    std::size_t written = 0;
    if (const int error = WriteSome(fd, text.data(), text.size(), written); error != 0) return error;
    text.remove_prefix(written);
  }
  return 0;
}

std::uint64_t RegularSize(const struct stat& info) {
  return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

tSystemFile::~tSystemFile() { (void)Close(); }  // read only: nothing to lose

int tSystemFile::ReadSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return Done(Uninterrupted([&] { return ::read(Fd, buffer, capacity); }), delivered);
}

int tSystemFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity,
                       std::size_t& delivered) const {
  return Done(Uninterrupted([&] { return ::pread(Fd, buffer, capacity, static_cast<off_t>(offset)); }), delivered);
}

int tSystemFile::MoveTo(std::int64_t offset, int whence, std::int64_t& position) {
  const off_t at = ::lseek(Fd, static_cast<off_t>(offset), whence);
  if (at < 0) return errno;
  position = at;
  return 0;
}

int tSystemFile::Position(std::uint64_t& position) const {
  const off_t at = ::lseek(Fd, 0, SEEK_CUR);
  if (at < 0) return errno;
  position = static_cast<std::uint64_t>(at);
  return 0;
}

int tSystemFile::CurrentSize(std::uint64_t& size) const {
  struct stat info {};
  if (::fstat(Fd, &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int tSystemFile::Close() {
  if (!Owned) return 0;
  Owned = false;
  // After close fails with EINTR the descriptor's state is unspecified;
  // it is reported like any other failure and not closed again.
  return ::close(Fd) == 0 ? 0 : errno;
}

tOpenedType OpenedTypeOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return tOpenedType::RegularFile;
  if (S_ISCHR(info.st_mode)) return tOpenedType::CharacterDevice;
  if (S_ISBLK(info.st_mode)) return tOpenedType::BlockDevice;
  return tOpenedType::Stream;
}

int OpenReadOnly(std::string_view name, int& fd, struct stat& info, bool withoutBlocking) {
  if (name.find('\0') != std::string_view::npos) return EINVAL;  // no such path can exist
  const std::string path(name);
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (withoutBlocking ? O_NONBLOCK : 0);
  const int opened = Uninterrupted([&] { return ::open(path.c_str(), flags); });
  if (opened < 0) return errno;
  if (::fstat(opened, &info) != 0) {
    const int error = errno;
    ::close(opened);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(opened);
    return EISDIR;
  }
  // Reads of anything but a regular file (which never waits) wait for
  // data as usual.
  if (withoutBlocking && !S_ISREG(info.st_mode) && ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(opened);
    return error;
  }
  fd = opened;
  return 0;
}

unsigned ProcessorsOfThisProcess() {
#if defined(__linux__)
  // glibc's hardware_concurrency counts every online processor instead.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace os
