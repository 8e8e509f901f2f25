#include "unpack/Unpack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "checker/HexText.h"
#include "emulator/C64.h"
#include "emulator/Cpu6510.h"
#include "emulator/KernalState.h"
#include "unpack/BasicStub.h"

namespace unpack {

using namespace emulator;

namespace {

// A decruncher may leave bytes of its own next to the program: the part of
// the packed data it moved out of the way that the output did not overwrite,
// say. Such bytes were all written before any byte of the program, by
// instructions that wrote none of the program: a stretch at either end that
// is so is cut off. The target always stays.
std::pair<unsigned, unsigned> WithoutLeftovers(const tC64& c64, unsigned first, unsigned last, unsigned target) {
  const std::size_t n = last - first + 1;
  const auto order = [&](unsigned a) { return c64.WriteOrder[a]; };
  // Where each writer first and last wrote, by its address: tables kept
  // for the thread, of which only the writers' entries are set and read,
  // and set back after. 0 is no place: the stretch lies above zero page.
  thread_local std::vector<std::uint16_t> firstBy(0x10000), lastBy(0x10000);
  for (unsigned a = first; a <= last; ++a) {
    const std::uint16_t writer = c64.Writer[a];
    if (firstBy[writer] == 0) firstBy[writer] = static_cast<std::uint16_t>(a);
    lastBy[writer] = static_cast<std::uint16_t>(a);
  }
  // The earliest write before and after each place.
  std::vector<std::uint32_t> before(n), after(n);
  for (std::size_t i = 0; i < n; ++i) before[i] = std::min(order(first + unsigned(i)), i ? before[i - 1] : UINT32_MAX);
  for (std::size_t i = n; i-- > 0;) after[i] = std::min(order(first + unsigned(i)), i + 1 < n ? after[i + 1] : UINT32_MAX);

  unsigned top = last;  // the program's last byte
  std::uint32_t latest = 0;
  unsigned writersFrom = last + 1;  // where the stretch's writers first wrote
  for (unsigned k = last; k > target; --k) {
    latest = std::max(latest, order(k));
    writersFrom = std::min<unsigned>(writersFrom, firstBy[c64.Writer[k]]);
    if (writersFrom >= k && latest < before[k - 1 - first]) top = k - 1;
  }
  unsigned bottom = first;
  latest = 0;
  unsigned writersTo = 0;
  for (unsigned k = first; k < target; ++k) {
    latest = std::max(latest, order(k));
    writersTo = std::max<unsigned>(writersTo, lastBy[c64.Writer[k]]);
    if (writersTo <= k && latest < after[k + 1 - first]) bottom = k + 1;
  }
  for (unsigned a = first; a <= last; ++a) firstBy[c64.Writer[a]] = 0;
  return {bottom, top};
}

tUnpacked Take(const tC64& c64, unsigned first, unsigned last, std::optional<std::uint16_t> start, unsigned stages,
               std::uint64_t cycles) {
  tUnpacked unpacked{static_cast<std::uint16_t>(first), {}, start, stages, cycles};
  unpacked.Program.reserve(last - first + 3);
  unpacked.Program.push_back(static_cast<std::uint8_t>(first & 0xFF));
  unpacked.Program.push_back(static_cast<std::uint8_t>(first >> 8));
  unpacked.Program.insert(unpacked.Program.end(), c64.Ram.begin() + first, c64.Ram.begin() + last + 1);
  return unpacked;
}

std::string WhyItEnded(tStop stop, const tEventInfo& event, std::uint16_t pc, std::uint64_t budget) {
  switch (stop) {
    case tStop::Budget: return std::to_string(budget) + " cycles without a hand-over";
    case tStop::Jam: return "JAM at " + checker::WordText(pc);
    case tStop::Loop: return "looped without writing at " + checker::WordText(pc);
    case tStop::Bus: break;
  }
  switch (event.Kind) {
    case tEvent::ReadJoystick: return "read the joystick";
    case tEvent::ReadKeyboard: return "read the keyboard";
    case tEvent::ReadRaster: return "polled the raster at " + checker::WordText(event.Pc);
    case tEvent::CalledKernal: return "called the KERNAL at " + checker::WordText(event.Pc);
    case tEvent::EnteredRom: break;
    case tEvent::None:
    case tEvent::EnteredWritten: return "stopped at " + checker::WordText(pc);
  }
  const bool basic = event.Target < 0xC000;
  switch (event.Transfer) {
    case tTransfer::Break: return "BRK at " + checker::WordText(event.Pc);
    case tTransfer::Return:
    case tTransfer::ReturnFromInterrupt: return "returned to BASIC at " + checker::WordText(event.Pc);
    case tTransfer::Call: return "called BASIC at " + checker::WordText(event.Pc);
    case tTransfer::Jump: break;
  }
  return (basic ? "jumped into BASIC at " : "jumped into the KERNAL at ") + checker::WordText(event.Pc);
}

}  // namespace

bool Runs(std::span<const std::uint8_t> program) {
  return program.size() <= LargestProgram && SysTarget(program).has_value();
}

tUnpackResult Unpack(std::span<const std::uint8_t> program, std::uint64_t cycleBudget) {
  tUnpackResult result;
  const std::optional<std::uint16_t> sys = SysTarget(program);
  if (!sys || program.size() > LargestProgram) return result;
  result.Ran = true;

  // One machine for each thread, reset for each program: half a MiB made
  // and freed for every program of a collection costs more than most runs.
  thread_local std::unique_ptr<tC64> machine;
  if (!machine) machine = std::make_unique<tC64>();
  tC64* const c64 = machine.get();
  c64->Reset();
  PowerOn(c64->Ram, BasicStart, program.subspan(2));
  tCpu6510 cpu(*c64);
  cpu.SetRegisters({.Pc = *sys, .Sp = StackAtSys});

  unsigned stages = 0;
  while (true) {
    const tStop stop = cpu.Run(cycleBudget);
    const tEventInfo event = c64->Event();
    if (stop == tStop::Bus && event.Kind == tEvent::EnteredWritten) {
      const auto [first, last] = WithoutLeftovers(*c64, event.First, event.Last, event.Target);
      result.Unpacked = Take(*c64, first, last, event.Target, ++stages, cpu.Cycles());
      if (stages == MostStages) break;
      c64->ClearEvent();
      c64->Forget();
      continue;
    }
    // BASIC's RUN, a warm start and the like start a BASIC program that
    // was unpacked to where BASIC keeps it.
    if (stop == tStop::Bus && event.Kind == tEvent::EnteredRom) {
      if (c64->Written(BasicStart)) {
        const auto run = c64->WrittenRun(BasicStart);
        const auto [first, last] = WithoutLeftovers(*c64, run.first, run.second, BasicStart);
        result.Unpacked = Take(*c64, first, last, std::nullopt, ++stages, cpu.Cycles());
        break;
      }
    }
    // Out of cycles, it may still be packed; any other end says it is not.
    if (stages == 0) {
      result.Note = (stop == tStop::Budget ? "" : "not packed: ") + WhyItEnded(stop, event, cpu.StopPc(), cycleBudget);
    }
    break;
  }
  result.CyclesRun = cpu.Cycles();
  return result;
}

}  // namespace unpack
