// The 6510 emulator's speed in emulated cycles per second: the 6502
// functional test (every documented instruction and mode, a long run) on
// plain RAM, and a copy loop of the kind decrunchers spend their time in,
// on the C64 with its banking and write tracking.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "emulator/C64.h"
#include "emulator/Cpu6510.h"
#include "emulator/FlatBus.h"

#ifndef KAVRO_SHARED_DIR
#define KAVRO_SHARED_DIR "../shared"
#endif

namespace {

using namespace emulator;

using testing::tFlatBus;

void FunctionalTest(benchmark::State& state) {
  std::ifstream in(KAVRO_SHARED_DIR "/fixtures/6502-functional-test/6502_functional_test.bin", std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
  if (image.size() != 65536) {
    state.SkipWithError("the functional test image is not beside the project");
    return;
  }
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    auto bus = std::make_unique<tFlatBus>();
    std::copy(image.begin(), image.end(), bus->Ram.begin());
    tCpu6510 cpu(*bus);
    cpu.SetRegisters({.Pc = 0x0400, .Sp = 0xFF});
    benchmark::DoNotOptimize(cpu.Run(200'000'000));
    cycles += cpu.Cycles();
  }
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

// Copies 16 KiB from $1000 to $9000, again and again, with $01 = $34 (all
// RAM), as a decruncher moving its data does.
void CopyLoop(benchmark::State& state) {
  constexpr std::uint8_t Code[] = {
      0xEE, 0x00, 0x10,                          // a new byte each time round
      0xA9, 0x34, 0x85, 0x01,                    // all RAM
      0xA9, 0x10, 0x85, 0xFC, 0xA9, 0x90, 0x85, 0xFE,  // from $1000 to $9000
      0xA0, 0x00, 0x84, 0xFB, 0x84, 0xFD, 0xA2, 0x40,
      0xB1, 0xFB, 0x91, 0xFD, 0xC8, 0xD0, 0xF9,  // a page
      0xE6, 0xFC, 0xE6, 0xFE, 0xCA, 0xD0, 0xF2,  // 64 pages
      0x4C, 0x00, 0x08};                         // and again
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    auto c64 = std::make_unique<tC64>();
    std::copy(std::begin(Code), std::end(Code), c64->Ram.begin() + 0x0800);
    for (unsigned a = 0x1000; a < 0x5000; ++a) c64->Ram[a] = static_cast<std::uint8_t>(a * 7);
    tCpu6510 cpu(*c64);
    c64->WatchPc(cpu.InstructionPc());
    cpu.SetRegisters({.Pc = 0x0800, .Sp = 0xFF});
    if (cpu.Run(50'000'000) != tStop::Budget) {
      state.SkipWithError("the copy loop stopped early");
      return;
    }
    cycles += cpu.Cycles();
  }
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FunctionalTest)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
