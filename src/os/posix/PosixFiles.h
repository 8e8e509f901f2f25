// What both programs ask of a POSIX system in the same way: a file opened
// for reading only, and the processors the process may use.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace os {

// Opens an existing file for reading only, without changing it or taking
// a lock; a directory is refused (EISDIR). Gives 0 and the descriptor and
// what fstat says of it, or the error number.
int OpenReadOnly(std::string_view name, int& fd, struct stat& info);

// Reads up to capacity bytes at the read position, or, with an offset, at
// that offset (pread), again when a signal interrupts it. Gives 0 and the
// bytes delivered (0 at the end), or the error number.
int ReadSome(int fd, unsigned char* buffer, std::size_t capacity, std::size_t& delivered);
int ReadSomeAt(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t capacity, std::size_t& delivered);

// The processors in the process's affinity mask (taskset, cpusets), at
// least 1.
unsigned ProcessorsOfThisProcess();

}  // namespace os
