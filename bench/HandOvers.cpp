// What the unpacking machine holds at every stop of each program's run:
// the stop, the event, the cycle count, the registers and a hash of all 64
// KiB of RAM; then what unpacking takes. Two builds that print the same
// for the same programs run them alike, cycle for cycle.
//   kavro_hand_overs PROGRAM...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "emulator/C64.h"
#include "emulator/Cpu6510.h"
#include "emulator/KernalState.h"
#include "unpack/BasicStub.h"
#include "unpack/Unpack.h"

namespace {

using namespace emulator;

std::uint64_t Hash(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

// Runs program as unpacking does, printing each stop, and going on after
// each hand-over into written memory as unpacking does.
void PrintStops(std::span<const std::uint8_t> program) {
  const auto sys = unpack::SysTarget(program);
  if (!sys || program.size() > unpack::LargestProgram) {
    std::printf("  not run\n");
    return;
  }
  auto c64 = std::make_unique<tC64>();
  PowerOn(c64->Ram, unpack::BasicStart, program.subspan(2));
  tCpu6510 cpu(*c64);
  cpu.SetRegisters({.Pc = *sys, .Sp = StackAtSys});
  for (unsigned stage = 0; stage < unpack::MostStages; ++stage) {
    const tStop stop = cpu.Run(unpack::DefaultCycleBudget);
    const tEventInfo& e = c64->Event();
    const tRegisters r = cpu.Registers();
    std::printf("  stop %u event %u transfer %u pc %04X target %04X run %04X-%04X at %04X cycles %llu"
                " a %02X x %02X y %02X sp %02X p %02X pc %04X ram %016llX\n",
                unsigned(stop), unsigned(e.Kind), unsigned(e.Transfer), e.Pc, e.Target, e.First, e.Last,
                cpu.StopPc(), static_cast<unsigned long long>(cpu.Cycles()), r.A, r.X, r.Y, r.Sp, r.P, r.Pc,
                static_cast<unsigned long long>(Hash(c64->Ram)));
    if (stop != tStop::Bus || e.Kind != tEvent::EnteredWritten) break;
    c64->ClearEvent();
    c64->Forget();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> program{std::istreambuf_iterator<char>(in), {}};
    std::printf("%s\n", argv[i]);
    PrintStops(program);
    const unpack::tUnpackResult result = unpack::Unpack(program);
    std::printf("  unpack: ran %d cycles %llu note \"%s\"", result.Ran ? 1 : 0,
                static_cast<unsigned long long>(result.CyclesRun), result.Note.c_str());
    if (result.Unpacked) {
      const unpack::tUnpacked& u = *result.Unpacked;
      std::printf(" load %04X size %zu start %d:%04X stages %u cycles %llu program %016llX", u.Load, u.Program.size(),
                  u.Start ? 1 : 0, u.Start.value_or(0), u.Stages, static_cast<unsigned long long>(u.Cycles),
                  static_cast<unsigned long long>(Hash(u.Program)));
    }
    std::printf("\n");
  }
  return 0;
}
