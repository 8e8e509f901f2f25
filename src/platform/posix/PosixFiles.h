// What both programs ask of a POSIX system in the same way: a file opened
// for reading only, and the processors the process may use.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace kavroscan {

// Opens an existing file for reading only, without changing it or taking
// a lock; a directory is refused (EISDIR). Gives 0 and the descriptor and
// what fstat says of it, or the error number.
int OpenReadOnly(std::string_view name, int& fd, struct stat& info);

// The processors in the process's affinity mask (taskset, cpusets), at
// least 1.
unsigned ProcessorsOfThisProcess();

}  // namespace kavroscan
