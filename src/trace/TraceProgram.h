// The code map of one program: where it starts, what a run of it reaches,
// and what tracing its code from there and from what the run found reaches.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "emulator/Opcodes.h"
#include "trace/CodeMap.h"

namespace trace {

inline constexpr std::uint64_t DefaultTraceCycles = 2'000'000;

// The most that tracing one program statically can cost: each address is
// visited once, and no instruction takes more cycles than the slowest.
inline constexpr std::uint64_t MostStaticCycles = [] {
  std::uint64_t slowest = 0;
  for (const std::uint8_t cycles : emulator::CycleTable) slowest = cycles > slowest ? cycles : slowest;
  return slowest * 0x10000;
}();

struct tTraceOptions {
  std::uint64_t Cycles = DefaultTraceCycles;  // of the run; 0: no run, static tracing only
  // Of the run and static tracing together, each instruction that static
  // tracing visits costing the cycles it takes.
  std::uint64_t Budget = std::numeric_limits<std::uint64_t>::max();
};

struct tEntries {
  std::vector<std::uint16_t> Addresses;  // the run starts at the first
  bool Cartridge = false;                // a ROM at $8000 rather than a loaded program
};

// Where a program file (load address first) starts when nothing else is
// known: the SYS of its BASIC line; a CBM80 cartridge ROM's cold and warm
// start. None: it is not traced.
tEntries EntriesOf(std::span<const std::uint8_t> program, bool cartridge);

struct tTrace {
  tCodeMap Map;
  std::uint64_t Cycles = 0;  // the run's and static tracing's
  bool BudgetSpent = false;  // the budget ended the trace: the map is cut, or none
};

// The program's code map from its entries. No entries, or no budget to
// trace with: a map of a program that is not traced.
tTrace TraceProgram(std::span<const std::uint8_t> program, const tEntries& entries, const tTraceOptions& options);

}  // namespace trace
