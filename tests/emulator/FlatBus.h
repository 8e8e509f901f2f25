// 64 KiB of plain RAM for the CPU alone: no banking, no I/O, no events.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/Cpu6510.h"

namespace emulator::testing {

// Satisfies the bus interface the CPU template expects with the least behaviour: every address is
// RAM, a transfer may go ahead, and nothing asks the run to stop.
struct tFlatBus {
  std::array<std::uint8_t, 65536> Ram{};
  std::uint64_t ChangeCount = 0;

  static bool IsIo(std::uint16_t) { return false; }
  std::uint8_t ReadIo(std::uint16_t a, std::uint16_t) const { return Ram[a]; }
  void WriteIo(std::uint16_t a, std::uint8_t v, std::uint16_t pc) { Write(a, v, pc); }
  void Write(std::uint16_t a, std::uint8_t v, std::uint16_t) { WriteLow(a, v); }
  void WriteLow(std::uint16_t a, std::uint8_t v) {
    // Counts only writes that alter a byte: storing 5 over 5 leaves Changes() as it was.
    if (Ram[a] != v) ++ChangeCount;
    Ram[a] = v;
  }
  tTransferAction Transfer(tTransfer, std::uint16_t, std::uint16_t, std::uint8_t) const { return tTransferAction::Go; }
  bool StopRequested() const { return false; }
  std::uint64_t Changes() const { return ChangeCount; }
};

}  // namespace emulator::testing
