#include "os/posix/PosixFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace os {

int OpenReadOnly(std::string_view name, int& fd, struct stat& info) {
  if (name.find('\0') != std::string_view::npos) return EINVAL;  // no such path can exist
  const std::string path(name);
  int opened;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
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
  fd = opened;
  return 0;
}

int ReadSome(int fd, unsigned char* buffer, std::size_t capacity, std::size_t& delivered) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  delivered = static_cast<std::size_t>(got);
  return 0;
}

int ReadSomeAt(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t capacity, std::size_t& delivered) {
  ssize_t got;
  do {
    got = ::pread(fd, buffer, capacity, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  delivered = static_cast<std::size_t>(got);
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
