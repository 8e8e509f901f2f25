// What makes a program file suspect, though it can be scanned: more bytes
// than a C64 can load, bytes that are in fact a container or an archive
// under a program's name, a load address in the zero page or the stack.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// The most a C64 can load: all of its memory, after the load address.
inline constexpr std::uint64_t LargestLoadable = 65536 + 2;
inline constexpr std::string_view TooShortText = "too short to hold a load address";

// The notes of a program file of size bytes whose first bytes are start
// (at least its first ContentWindow bytes, or all of them), joined by
// "; ", the container's first; "" when nothing is suspect.
std::string ProgramNotes(std::span<const std::uint8_t> start, std::uint64_t size);

}  // namespace engine
