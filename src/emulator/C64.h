// A C64 as a decruncher sees it: 64 KiB of RAM banked by the CPU port at
// $00/$01, the I/O area, and the ROMs as places to jump to. There are no ROM
// images (they are not ours to ship): reads of a visible ROM read the RAM
// beneath, and a jump into one is an event that the run stops at, since what
// happens there is BASIC or the KERNAL, not the program.
//
// It keeps what the unpacking needs to see: which bytes were written since
// the last Forget(), and the first event that ends the run.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "emulator/Banking.h"
#include "emulator/Cpu6510.h"

namespace emulator {

enum class tEvent : std::uint8_t {
  None,
  ReadJoystick,    // CIA 1 port A, $DC00
  ReadKeyboard,    // CIA 1 port B, $DC01
  ReadRaster,      // VIC $D011 or $D012
  CalledKernal,    // JSR into the KERNAL, or a jump into its jump table
  EnteredRom,      // any other jump, return or BRK into BASIC or the KERNAL
  EnteredWritten,  // a jump or return from outside into memory written since Forget()
};

struct tEventInfo {
  tEvent Kind = tEvent::None;
  tTransfer Transfer = tTransfer::Jump;  // for the transfers
  std::uint16_t Pc = 0;                  // where the instruction is
  std::uint16_t Target = 0;              // where it went
  std::uint16_t First = 0, Last = 0;     // EnteredWritten: the written run entered
};

// Where the unpacked programs live: a jump below it is a decruncher moving
// into zero page, the stack or the system area, never a hand-over.
inline constexpr std::uint16_t LowestProgramAddress = 0x0400;
// Where the KERNAL's IRQ and BRK vector at $FFFE points.
inline constexpr std::uint16_t KernalBreakEntry = 0xFF48;

class tC64 {
 public:
  tC64() { Reset(); }

  // As new: all memory 0 but the CPU port, nothing written, no event.
  void Reset() {
    Ram.fill(0);
    Forget();
    Io.fill(0);
    ChangeCount = 0;
    Writes = 0;
    ClearEvent();
    Ram[0] = 0x2F, Ram[1] = 0x37;
    SetPort(Ram[0], Ram[1]);
  }

  std::array<std::uint8_t, 65536> Ram{};
  // Whether the byte was written since Forget(); for those, the instruction
  // that wrote it last and when (the count of writes so far).
  bool Written(std::uint16_t a) const { return WrittenIn[a] == Generation; }
  // Left unset until written: a machine is made for every program run, and
  // 384 KiB of zeros each time would cost more than most runs.
  std::array<std::uint16_t, 65536> Writer;
  std::array<std::uint32_t, 65536> WriteOrder;

  // Begins a new generation of marks rather than clearing 64 KiB of them
  // for every program and stage; they are cleared once all are used.
  void Forget() {
    Upward = Downward = NotJoined;
    if (++Generation == 0) {
      WrittenIn.fill(0);
      Generation = 1;
    }
  }

  // The stretch of written bytes at LowestProgramAddress or above around
  // address, which must be written and at LowestProgramAddress or above.
  // Kept as the bytes are written, so that a program that jumps often
  // costs no search of memory each time.
  std::pair<std::uint16_t, std::uint16_t> WrittenRun(std::uint16_t address) {
    const std::uint16_t root = RunOf(address);
    return {std::max(RunFirst[root], LowestProgramAddress), RunLast[root]};
  }
  const tEventInfo& Event() const { return Happened; }
  void ClearEvent() { Happened = {}, Stop = false; }

  bool BasicVisible() const { return emulator::BasicVisible(Lines); }
  bool KernalVisible() const { return emulator::KernalVisible(Lines); }
  bool IoVisible() const { return emulator::IoVisible(Lines); }

  // The bus the CPU uses (see Cpu6510.h). pc is where the instruction
  // making the access starts: an event names it, and each written byte
  // keeps the one that wrote it.
  bool IsIo(std::uint16_t a) const { return IoPage[a >> 8]; }
  KAVRO_COLD std::uint8_t ReadIo(std::uint16_t a, std::uint16_t pc) {
    if (IsRasterRegister(a)) {
      Note(tEvent::ReadRaster, pc);
    } else if (IsCia1Port(a)) {
      Note((a & 0x0F) == 0 ? tEvent::ReadJoystick : tEvent::ReadKeyboard, pc);
    }
    return Io[a - 0xD000u];
  }
  // I/O keeps what was written, so that reads of it stay the same between
  // writes: the machine is deterministic and an endless wait is recognised.
  KAVRO_COLD void WriteIo(std::uint16_t a, std::uint8_t v, std::uint16_t) {
    std::uint8_t& r = Io[a - 0xD000u];
    if (r != v) ++ChangeCount;
    r = v;
  }
  KAVRO_INLINE void Write(std::uint16_t a, std::uint8_t v, std::uint16_t pc) {
    if (Ram[a] != v) ++ChangeCount;
    Ram[a] = v;
    if (!Written(a)) {
      // Most runs are written a byte at a time, upwards or downwards: a
      // byte just beyond the last one joined, with nothing written beyond
      // it, ends its run.
      if (a == Upward && !Written(static_cast<std::uint16_t>(a + 1))) [[likely]] {
        WrittenIn[a] = Generation;
        RunParent[a] = UpwardRoot;
        RunLast[UpwardRoot] = a;
        ++Upward;
      } else if (a == Downward && !Written(static_cast<std::uint16_t>(a - 1))) {
        WrittenIn[a] = Generation;
        RunParent[a] = DownwardRoot;
        RunFirst[DownwardRoot] = a;
        --Downward;
      } else {
        Join(a);
      }
    }
    Writer[a] = pc;
    WriteOrder[a] = ++Writes;
    if (a <= 1) [[unlikely]] SetPort(Ram[0], Ram[1]);
  }
  // Zero page and the stack lie below every program's written stretch and
  // hand-over: their writes are not marked.
  KAVRO_INLINE void WriteLow(std::uint16_t a, std::uint8_t v) {
    if (Ram[a] != v) ++ChangeCount;
    Ram[a] = v;
    if (a <= 1) [[unlikely]] SetPort(Ram[0], Ram[1]);
  }
  // Writing back the value just read changes nothing here: RAM, the port
  // and I/O all keep it, and the write that follows marks the byte written
  // by this instruction, later than every write before.
  void WriteBack(std::uint16_t, std::uint8_t) {}
  tTransferAction Transfer(tTransfer kind, std::uint16_t from, std::uint16_t to, std::uint8_t) {
    // With the KERNAL in, BRK takes its vector from the ROM: into the KERNAL.
    if (kind == tTransfer::Break && KernalVisible()) return IntoRom(kind, from, KernalBreakEntry);
    if (IsRom(Lines, to)) return IntoRom(kind, from, to);
    // A hand-over is a jump or a return; a call into written memory comes
    // back, as self-modifying programs' calls do.
    const bool handsOver = kind == tTransfer::Jump || kind == tTransfer::Return || kind == tTransfer::ReturnFromInterrupt;
    // cppcheck-suppress containerOutOfBounds ; a 16-bit address is always inside
    if (handsOver && to >= LowestProgramAddress && Written(to)) return IntoWritten(kind, from, to);
    return tTransferAction::Go;
  }
  bool StopRequested() const { return Stop; }
  std::uint64_t Changes() const { return ChangeCount; }

 private:
  void SetPort(std::uint8_t direction, std::uint8_t data) {
    Lines = PortLines(direction, data);
    const bool io = IoVisible();
    for (unsigned page = 0xD0; page <= 0xDF; ++page) IoPage[page] = io;
  }

  void Note(tEvent kind, std::uint16_t pc) {
    if (Happened.Kind != tEvent::None) return;
    Happened.Kind = kind;
    Happened.Pc = pc;
    Stop = true;
  }

  tTransferAction IntoRom(tTransfer kind, std::uint16_t from, std::uint16_t to) {
    const bool jumpTable = IsKernalJumpTableEntry(to);
    const bool call = to >= 0xE000 && (kind == tTransfer::Call || (kind == tTransfer::Jump && jumpTable));
    Happened = {call ? tEvent::CalledKernal : tEvent::EnteredRom, kind, from, to};
    Stop = true;
    // A call returns at once, with carry clear; a jump there is the end.
    return call && kind == tTransfer::Call ? tTransferAction::Return : tTransferAction::Stop;
  }

  // The written runs: each written byte belongs to the run of written
  // bytes around it, found by union-find (path halving), with the run's
  // ends kept at its root. Left unset until written, as Writer is.
  std::array<std::uint16_t, 65536> RunParent;
  std::array<std::uint16_t, 65536> RunFirst;
  std::array<std::uint16_t, 65536> RunLast;

  std::uint16_t RunOf(std::uint16_t a) {
    while (RunParent[a] != a) {
      RunParent[a] = RunParent[RunParent[a]];
      a = RunParent[a];
    }
    return a;
  }
  void Merge(std::uint16_t a, std::uint16_t b) {
    const std::uint16_t x = RunOf(a), y = RunOf(b);
    if (x == y) return;
    RunParent[y] = x;
    RunFirst[x] = std::min(RunFirst[x], RunFirst[y]);
    RunLast[x] = std::max(RunLast[x], RunLast[y]);
  }
  // a is written for the first time since Forget(). Out of line, so that
  // the writes inlined into the CPU stay small.
  KAVRO_NOINLINE void Join(std::uint16_t a) {
    WrittenIn[a] = Generation;
    const auto before = static_cast<std::uint16_t>(a - 1), after = static_cast<std::uint16_t>(a + 1);
    const bool left = a > 0 && Written(before), right = a < 0xFFFF && Written(after);
    if (left && !right) {
      // a becomes the end of the run before it, which ended just below it.
      const std::uint16_t root = RunOf(before);
      RunParent[a] = root;
      RunLast[root] = a;
    } else {
      RunParent[a] = RunFirst[a] = RunLast[a] = a;
      if (left) Merge(before, a);
      if (right) Merge(a, after);
    }
    // Merges change roots: the next byte up or down starts from this one's.
    Upward = a + 1;
    Downward = a - 1;  // below 0, no byte is at it
    UpwardRoot = DownwardRoot = RunOf(a);
  }
  // The bytes just above and below the last one joined, and the roots of
  // their runs; NotJoined after Forget(), when no byte is joined yet.
  static constexpr int NotJoined = -1;
  int Upward = NotJoined, Downward = NotJoined;
  std::uint16_t UpwardRoot = 0, DownwardRoot = 0;

  tTransferAction IntoWritten(tTransfer kind, std::uint16_t from, std::uint16_t to) {
    // Most of these are calls and loops inside a routine a decruncher moved
    // there: when the bytes between are all written, it is the same run.
    const std::uint16_t low = from < to ? from : to, high = from < to ? to : from;
    if (low >= LowestProgramAddress && Written(low) && Written(high) && RunOf(low) == RunOf(high)) {
      return tTransferAction::Go;
    }
    const auto [first, last] = WrittenRun(to);
    if (from >= first && from <= last) return tTransferAction::Go;
    Happened = {tEvent::EnteredWritten, kind, from, to, first, last};
    Stop = true;
    return tTransferAction::Go;  // it happens; the run stops after it
  }

  // The generation in which each byte was last written (0: never).
  std::array<std::uint8_t, 65536> WrittenIn{};
  std::uint8_t Generation = 0;  // Reset begins generation 1
  std::array<std::uint8_t, 4096> Io{};
  std::array<bool, 256> IoPage{};
  std::uint8_t Lines = 7;
  std::uint64_t ChangeCount = 0;
  std::uint32_t Writes = 0;
  tEventInfo Happened;
  bool Stop = false;
};

}  // namespace emulator
