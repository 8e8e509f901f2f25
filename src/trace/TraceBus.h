// A C64 for watching a program run rather than unpacking it: calls into
// the KERNAL and BASIC return at once, the keyboard and joysticks show no
// key, the raster line moves on with the cycles, and there are no
// interrupts. It notes which of the program's own bytes run as instruction
// starts, and which routines return somewhere other than after their call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/Banking.h"
#include "emulator/Cpu6510.h"
#include "trace/StaticTrace.h"

namespace trace {

using emulator::tTransfer;
using emulator::tTransferAction;

class tTraceBus {
 public:
  // A run that finds no instruction start it has not seen for this many
  // cycles is taken to be waiting (for a key, a frame, ever): it ends.
  static constexpr std::uint64_t IdleCycles = 100'000;

  // As new, for image: all memory 0, nothing run.
  void Reset(const tProgramImage& image) {
    Image = &image;
    Ram.fill(0);
    Io.fill(0);
    // Only the instruction starts noted are marked: clearing those costs
    // less than 64 KiB for every program.
    for (const std::uint16_t at : Starts) Executed[at] = false;
    Starts.clear();
    ReturnsElsewhere.assign(0x10000, false);
    Calls.clear();
    Lines = 7, IoVisible = true;
    ChangeCount = Cycles = LastNew = 0;
    Stop = false;
  }

  std::array<std::uint8_t, 65536> Ram{};

  void SetPort() {
    Lines = emulator::PortLines(Ram[0], Ram[1]);
    IoVisible = emulator::IoVisible(Lines);
  }

  // The bus the CPU uses (see Cpu6510.h).
  bool IsIo(std::uint16_t a) const { return IoVisible && (a >> 12) == 0xD; }
  KAVRO_COLD std::uint8_t ReadIo(std::uint16_t a, std::uint16_t) {
    ++ChangeCount;
    const unsigned r = a - 0xD000u;
    if (emulator::IsRasterRegister(a)) {
      // PAL: 63 cycles a line, 312 lines.
      const auto line = static_cast<unsigned>(Cycles / 63 % 312);
      if ((a & 0x3F) == 0x12) return static_cast<std::uint8_t>(line & 0xFF);
      return static_cast<std::uint8_t>((Io[r] & 0x7F) | (line >> 8) << 7);
    }
    // CIA 1's ports: no key down, no joystick moved.
    if (emulator::IsCia1Port(a)) return 0xFF;
    return Io[r];
  }
  KAVRO_COLD void WriteIo(std::uint16_t a, std::uint8_t v, std::uint16_t) {
    Io[a - 0xD000u] = v;
    ++ChangeCount;
  }
  void Write(std::uint16_t a, std::uint8_t v, std::uint16_t) { WriteLow(a, v); }
  void WriteLow(std::uint16_t a, std::uint8_t v) {
    if (Ram[a] != v) ++ChangeCount;
    Ram[a] = v;
    if (a <= 1) [[unlikely]] SetPort();
  }
  void Fetch(std::uint16_t pc, std::uint64_t cycles) {
    Cycles = cycles;
    // The program's own instruction, not one it wrote over it. Most
    // instructions run again and again: the mark is tested first.
    if (!Executed[pc] && Image->Holds(pc) && Ram[pc] == Image->At(pc)) {
      Starts.push_back(pc);  // first: Reset clears the marks of those noted
      Executed[pc] = true;
      LastNew = cycles;
    } else if (cycles - LastNew > IdleCycles) {
      Stop = true;
    }
  }
  tTransferAction Transfer(tTransfer kind, std::uint16_t from, std::uint16_t to, std::uint8_t sp) {
    if (kind == tTransfer::Break) return emulator::KernalVisible(Lines) ? tTransferAction::Stop : tTransferAction::Go;
    if (emulator::IsRom(Lines, to)) {
      // A call returns at once, as does a jump into the KERNAL's jump
      // table (to the jumper's caller); anything else there is the end.
      const bool jumpTable = emulator::IsKernalJumpTableEntry(to);
      if (kind == tTransfer::Call || (kind == tTransfer::Jump && jumpTable)) return tTransferAction::Return;
      return tTransferAction::Stop;
    }
    if (kind == tTransfer::Call) {
      // A JSR frame takes two bytes of a 256-byte stack: older ones are gone.
      if (Calls.size() == MostFrames) Calls.erase(Calls.begin());
      Calls.push_back({to, static_cast<std::uint16_t>(from + 3), sp});
    } else if (kind == tTransfer::Return) {
      // The stack is back above the frames that were left; the frame whose
      // level it is back at has returned, here or elsewhere.
      while (!Calls.empty() && Calls.back().Stack < sp) Calls.pop_back();
      if (!Calls.empty() && Calls.back().Stack == sp) {
        if (Calls.back().Back != to) ReturnsElsewhere[Calls.back().Routine] = true;
        Calls.pop_back();
      }
    }
    return tTransferAction::Go;
  }
  bool StopRequested() const { return Stop; }
  // I/O reads count as changes: a wait for the raster line or a timer is
  // not an endless loop.
  std::uint64_t Changes() const { return ChangeCount; }

  std::vector<std::uint16_t> Starts;  // in the order first run
  std::vector<bool> ReturnsElsewhere;  // by routine address

 private:
  static constexpr std::size_t MostFrames = 128;
  struct tCall {
    std::uint16_t Routine, Back;
    std::uint8_t Stack;  // before the JSR pushed its return
  };
  const tProgramImage* Image = nullptr;
  std::array<bool, 65536> Executed{};
  std::vector<tCall> Calls;
  std::array<std::uint8_t, 4096> Io{};
  std::uint8_t Lines = 7;
  bool IoVisible = true;
  std::uint64_t ChangeCount = 0, Cycles = 0, LastNew = 0;
  bool Stop = false;
};

}  // namespace trace
