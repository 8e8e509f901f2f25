// What the KERNAL and BASIC leave in RAM when RUN reaches a program's SYS:
// the vectors as set at power-on, and the stack with SYS's return on it.
#pragma once

#include <array>
#include <algorithm>
#include <cstdint>
#include <span>

namespace emulator {

inline constexpr std::uint16_t KernalVectorsAt = 0x0314;
// The vectors at $0314-$0333.
inline constexpr std::array<std::uint16_t, 16> KernalVectors = {
    0xEA31,  // $0314 IRQ
    0xFE66,  // $0316 BRK
    0xFE47,  // $0318 NMI
    0xF34A,  // $031A OPEN
    0xF291,  // $031C CLOSE
    0xF20E,  // $031E CHKIN
    0xF250,  // $0320 CHKOUT
    0xF333,  // $0322 CLRCHN
    0xF157,  // $0324 CHRIN
    0xF1CA,  // $0326 CHROUT
    0xF6ED,  // $0328 STOP
    0xF13E,  // $032A GETIN
    0xF32F,  // $032C CLALL
    0xFE66,  // $032E user
    0xF4A5,  // $0330 LOAD
    0xF5ED,  // $0332 SAVE
};

// Where BASIC's SYS returns to: its RTS lands on $E147.
inline constexpr std::uint16_t SysReturn = 0xE146;
inline constexpr std::uint8_t StackAtSys = 0xF6;

// RAM as RUN leaves it when it reaches the SYS of a program whose bytes
// are loaded at load: the CPU port, BASIC's start and end, the vectors and
// the stack. The rest is left.
inline void PowerOn(std::array<std::uint8_t, 65536>& ram, std::uint16_t load, std::span<const std::uint8_t> bytes) {
  const auto poke = [&](unsigned at, unsigned value) {
    ram[at] = static_cast<std::uint8_t>(value & 0xFF);
    ram[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 0x10000u - load), ram.begin() + load);
  ram[0x00] = 0x2F;
  ram[0x01] = 0x37;
  poke(0x2B, 0x0801);
  poke(0x2D, static_cast<std::uint16_t>(load + bytes.size()));
  for (std::size_t i = 0; i < KernalVectors.size(); ++i) poke(static_cast<unsigned>(KernalVectorsAt + 2 * i), KernalVectors[i]);
  poke(0x0100u + StackAtSys + 1, SysReturn);
}

}  // namespace emulator
