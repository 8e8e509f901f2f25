// What both programs ask of Windows in the same way: a file opened for
// reading only, and the processors the process may use.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace os {

// Opens an existing file by its UTF-8 name for reading only, in binary
// mode, while other programs may go on reading and writing it; a folder is
// refused (EISDIR). Gives 0, the descriptor and what _fstat64 says of it,
// or the C runtime's error number.
int OpenReadOnly(std::string_view name, int& fd, struct _stat64& info);

// The processors in the process's affinity mask, at least 1.
unsigned ProcessorsOfThisProcess();

}  // namespace os
