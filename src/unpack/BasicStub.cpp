#include "unpack/BasicStub.h"

namespace unpack {

namespace {

constexpr std::uint8_t SysToken = 0x9E;
// Enough for a title, a REM with the author and then the SYS.
constexpr int MostLines = 16;

}  // namespace

std::optional<std::uint16_t> SysTarget(std::span<const std::uint8_t> program) {
  if (program.size() < 2 || (program[0] | program[1] << 8) != BasicStart) return std::nullopt;
  const std::span<const std::uint8_t> memory = program.subspan(2);
  const auto byte = [&](std::size_t offset) -> int { return offset < memory.size() ? memory[offset] : -1; };
  const std::size_t end = BasicStart + memory.size();

  std::size_t line = 0;  // offset of the line's link
  for (int n = 0; n < MostLines; ++n) {
    const int low = byte(line), high = byte(line + 1);
    if (low < 0 || high < 0 || (low | high) == 0) return std::nullopt;
    const std::size_t next = static_cast<std::size_t>(low | high << 8);
    bool quoted = false;
    for (std::size_t i = line + 4; byte(i) > 0; ++i) {
      const int c = byte(i);
      if (c == '"') quoted = !quoted;
      if (quoted || c != SysToken) continue;
      std::size_t k = i + 1;
      while (byte(k) == ' ' || byte(k) == '(') ++k;
      unsigned value = 0;
      int digits = 0;
      for (; byte(k) >= '0' && byte(k) <= '9' && digits < 6; ++k, ++digits) value = value * 10 + unsigned(byte(k) - '0');
      if (digits == 0 || value > 0xFFFF) return std::nullopt;
      if (value < BasicStart || value >= end) return std::nullopt;
      return static_cast<std::uint16_t>(value);
    }
    // The next line must lie further on inside the program.
    if (next <= BasicStart + line || next >= end) return std::nullopt;
    line = next - BasicStart;
  }
  return std::nullopt;
}

}  // namespace unpack
