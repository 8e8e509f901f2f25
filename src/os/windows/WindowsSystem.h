// What the Windows implementation of the operating system shares between
// its files: opening, console and file writing, the processors. Files are
// the C runtime's descriptors in binary mode, whose failures carry the same errno
// values as on POSIX systems; paths are UTF-8, turned into Windows' wide
// characters; a console gets its own wide-character output.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/System.h"
#include "os/windows/WindowsText.h"

namespace os {

// Opens an existing file by its UTF-8 name for reading only; gives 0, the
// descriptor and what _fstat64 says of it, or the C runtime's error number.
int OpenReadOnly(std::string_view name, int& fd, struct _stat64& info);
bool IsRegular(const struct _stat64& info);
// What _fstat64 says the opened file is: NUL and the console are
// character devices, pipes streams.
tOpenedType OpenedTypeOf(const struct _stat64& info);
std::uint64_t RegularSize(const struct _stat64& info);  // 0 unless regular

// Whether the standard handle (STD_OUTPUT_HANDLE, ...) is a console window.
bool IsConsole(unsigned long handle);
// One write to descriptor fd, or through the console when it is one; may
// write fewer bytes. And all of text, or an error.
int WriteSome(int fd, unsigned long handle, bool console, const char* data, std::size_t size, std::size_t& written);
int WriteAll(int fd, unsigned long handle, bool console, std::string_view text);

}  // namespace os
