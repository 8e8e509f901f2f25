// The BASIC line a machine-code program starts with: "10 SYS 2061".
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace unpack {

inline constexpr std::uint16_t BasicStart = 0x0801;

// The address the program's BASIC lines SYS to, when one of them does and
// the address lies inside the program. program is the file: load address,
// then the bytes loaded at $0801.
std::optional<std::uint16_t> SysTarget(std::span<const std::uint8_t> program);

}  // namespace unpack
