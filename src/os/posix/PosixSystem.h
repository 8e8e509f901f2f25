// What the POSIX implementation of the operating system (Linux, macOS and
// others) shares between its files: opening, writing, the processors.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/System.h"

namespace os {

// Opens an existing file for reading only, without changing it or taking
// a lock; a directory is refused (EISDIR). Gives 0, the descriptor and what
// fstat says of it, or the error number. withoutBlocking: the open does
// not wait for a FIFO's writer; reads of what was opened block as usual.
int OpenReadOnly(std::string_view name, int& fd, struct stat& info, bool withoutBlocking = false);

// What fstat's mode says the opened file is.
tOpenedType OpenedTypeOf(const struct stat& info);

// One write; may write fewer bytes. And all of text, or an error.
int WriteSome(int fd, const char* data, std::size_t size, std::size_t& written);
int WriteAll(int fd, std::string_view text);

// The size of a regular file, else 0.
std::uint64_t RegularSize(const struct stat& info);

}  // namespace os
