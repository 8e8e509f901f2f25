#include "trace/TraceProgram.h"

#include <algorithm>
#include <array>
#include <memory>

#include "emulator/Cpu6510.h"
#include "emulator/KernalState.h"
#include "trace/Instructions.h"
#include "trace/StaticTrace.h"
#include "trace/TraceBus.h"
#include "unpack/BasicStub.h"

namespace trace {

namespace {

constexpr std::uint16_t CartridgeStart = 0x8000;
constexpr std::array<std::uint8_t, 5> Cbm80 = {0xC3, 0xC2, 0xCD, 0x38, 0x30};

// The vectors a program may point at its own code; the run's interrupts
// and a STOP key check never happen, so the code there is found by them.

constexpr std::uint16_t WatchedVectors[] = {0x0314, 0x0318, 0x0328, 0xFFFA, 0xFFFC, 0xFFFE};

std::uint16_t WordIn(const std::array<std::uint8_t, 65536>& ram, std::uint16_t at) {
  return static_cast<std::uint16_t>(ram[at] | ram[std::uint16_t(at + 1)] << 8);
}

// Runs the program from start and marks what ran in map; entries gains
// what static tracing should start from, returnsElsewhere the routines
// seen returning past their calls.
// Returns the cycles it ran.
std::uint64_t Run(const tProgramImage& image, std::uint16_t start, bool cartridge, std::uint64_t cycles, tCodeMap& map,
                  std::vector<std::uint16_t>& entries, std::vector<bool>& returnsElsewhere) {
  // One machine for each thread, reset for each program, as for unpacking.
  thread_local std::unique_ptr<tTraceBus> machine;
  if (!machine) machine = std::make_unique<tTraceBus>();
  tTraceBus& bus = *machine;
  bus.Reset(image);
  emulator::PowerOn(bus.Ram, image.First, image.Bytes);
  // A 16 KiB cartridge's upper half lies where BASIC would.
  if (cartridge && image.Bytes.size() > 0x2000) bus.Ram[1] = 0x36;
  bus.SetPort();
  std::array<std::uint16_t, std::size(WatchedVectors)> before{};
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = WordIn(bus.Ram, WatchedVectors[i]);

  emulator::tCpu6510<tTraceBus> cpu(bus);
  cpu.SetRegisters({.Pc = start, .Sp = emulator::StackAtSys});
  cpu.Run(cycles);

  for (const std::uint16_t at : bus.Starts) map.MarkInstruction(at, LengthTable[image.At(at)]);
  entries.insert(entries.end(), bus.Starts.begin(), bus.Starts.end());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::uint16_t vector = WordIn(bus.Ram, WatchedVectors[i]);
    if (vector != before[i] && image.Holds(vector)) entries.push_back(vector);
  }
  returnsElsewhere.swap(bus.ReturnsElsewhere);
  return cpu.Cycles();
}

}  // namespace

tEntries EntriesOf(std::span<const std::uint8_t> program, bool cartridge) {
  if (cartridge) {
    const std::span<const std::uint8_t> rom = program.size() >= 2 ? program.subspan(2) : program;
    const bool cbm80 = program.size() >= 2 && (program[0] | program[1] << 8) == CartridgeStart && rom.size() >= 9 &&
                       std::equal(Cbm80.begin(), Cbm80.end(), rom.begin() + 4);
    if (!cbm80) return {};
    return {{static_cast<std::uint16_t>(rom[0] | rom[1] << 8), static_cast<std::uint16_t>(rom[2] | rom[3] << 8)}, true};
  }
  if (const std::optional<std::uint16_t> sys = unpack::SysTarget(program)) return {{*sys}};
  return {};
}

tTrace TraceProgram(std::span<const std::uint8_t> program, const tEntries& entries, const tTraceOptions& options) {
  if (entries.Addresses.empty() || program.size() < 2) return {};
  if (options.Budget == 0) {
    tTrace none;
    none.BudgetSpent = true;
    return none;
  }
  const auto first = static_cast<std::uint16_t>(program[0] | program[1] << 8);
  tTrace trace{tCodeMap(first, program.size() - 2)};
  tCodeMap& map = trace.Map;
  const tProgramImage image{first, program.subspan(2, map.Size())};
  std::vector<std::uint16_t> all = entries.Addresses;
  std::vector<bool> returnsElsewhere(0x10000);
  const std::uint64_t runCycles = std::min(options.Cycles, options.Budget);
  if (runCycles > 0 && image.Holds(all.front())) {
    trace.Cycles = Run(image, all.front(), entries.Cartridge, runCycles, map, all, returnsElsewhere);
  }
  const std::uint64_t left = options.Budget - std::min(options.Budget, trace.Cycles);
  trace.Cycles += TraceStatically(image, all, returnsElsewhere, map, left);
  trace.BudgetSpent = map.WasCut();
  return trace;
}

}  // namespace trace
