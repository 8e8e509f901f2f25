#include "engine/containers/Pc64.h"

#include <algorithm>
#include <cstdint>

#include "engine/containers/Bytes.h"
#include "engine/containers/Petscii.h"

namespace engine {

namespace {
constexpr std::size_t HeaderSize = 26;
constexpr std::string_view Magic("C64File\0", 8);
}  // namespace

std::string ReadPc64(std::span<const std::uint8_t> file, std::string_view type, const tEachProgram& each) {
  // Must come first: the name's subspan and the start of the data rely on 26 bytes being there. A
  // file of exactly 26 gives an empty program.
  if (file.size() < HeaderSize) return "PC64 header cut short (" + std::to_string(file.size()) + " of 26 bytes)";
  if (!bytes::StartsWith(file, Magic)) {
    return "no PC64 signature (C64File)";
  }
  // The name is padded with zero bytes; some writers use shifted blanks.
  each({PetsciiName(file.subspan(8, 16), std::string_view("\0\xA0", 2)), std::string(type), {file.begin() + HeaderSize, file.end()}, {}});
  return {};
}

}  // namespace engine
