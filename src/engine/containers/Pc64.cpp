#include "engine/containers/Pc64.h"

#include <algorithm>
#include <cstdint>

#include "engine/containers/Petscii.h"

namespace kavrocheck {

namespace {
constexpr std::size_t HeaderSize = 26;
constexpr char Magic[] = "C64File";  // and its terminating zero byte
}  // namespace

std::string ReadPc64(std::span<const std::uint8_t> file, std::string_view type, const tEachProgram& each) {
  if (file.size() < HeaderSize) return "PC64 header cut short (" + std::to_string(file.size()) + " of 26 bytes)";
  if (!std::equal(file.begin(), file.begin() + sizeof Magic, Magic,
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return "no PC64 signature (C64File)";
  }
  // The name is padded with zero bytes; some writers use shifted blanks.
  std::span<const std::uint8_t> name = file.subspan(8, 16);
  while (!name.empty() && (name.back() == 0 || name.back() == 0xA0)) name = name.first(name.size() - 1);
  each({PetsciiName(name), std::string(type), {file.begin() + HeaderSize, file.end()}, {}});
  return {};
}

}  // namespace kavrocheck
