// One entry point for every container kind.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/containers/Kind.h"
#include "engine/containers/Program.h"

namespace engine {

// Containers are read whole; this is larger than any real one.
inline constexpr std::uint64_t LargestContainer = std::uint64_t{16} << 20;

// Gives each program of a container of the given kind (not Prg) to each;
// returns what is wrong with the container itself, or "". name: the file's
// name, for the PC64 file type; may be empty.
std::string ReadContainer(tKind kind, std::span<const std::uint8_t> bytes, std::string_view name,
                          const tEachProgram& each);

}  // namespace engine
