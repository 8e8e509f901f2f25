// What the CPU port at $00/$01 makes visible, and the addresses every C64
// bus treats alike: the ROMs, the KERNAL's jump table, the raster
// registers and CIA 1's ports.
#pragma once

#include <cstdint>

namespace emulator {

// The port's three memory lines (LORAM, HIRAM, CHAREN); lines set as
// inputs are pulled up and read as 1.
constexpr std::uint8_t PortLines(std::uint8_t direction, std::uint8_t data) {
  return static_cast<std::uint8_t>((data | ~direction) & 7);
}
constexpr bool BasicVisible(std::uint8_t lines) { return (lines & 3) == 3; }
constexpr bool KernalVisible(std::uint8_t lines) { return (lines & 2) != 0; }
constexpr bool IoVisible(std::uint8_t lines) { return (lines & 4) != 0 && (lines & 3) != 0; }
constexpr bool IsRom(std::uint8_t lines, std::uint16_t a) {
  return (a >= 0xE000 && KernalVisible(lines)) || (a >= 0xA000 && a < 0xC000 && BasicVisible(lines));
}

// The KERNAL's jump table, $FF81 to $FFF3, three bytes an entry.
constexpr bool IsKernalJumpTableEntry(std::uint16_t a) { return a >= 0xFF81 && a <= 0xFFF3 && (a - 0xFF81) % 3 == 0; }

// With I/O visible: VIC's $D011 and $D012 (mirrored every 64 bytes), and
// CIA 1's port A ($DC00, joystick 2) and B ($DC01, the keyboard), mirrored
// every 16.
constexpr bool IsRasterRegister(std::uint16_t a) { return a >= 0xD000 && a < 0xD400 && ((a & 0x3F) == 0x11 || (a & 0x3F) == 0x12); }
constexpr bool IsCia1Port(std::uint16_t a) { return a >= 0xDC00 && a < 0xDD00 && (a & 0x0F) <= 1; }

}  // namespace emulator
