// The 6510 emulator's speed in emulated cycles per second: the 6502
// functional test (every documented instruction and mode, a long run) on
// plain RAM; on the C64 with its banking and write tracking, a copy loop of
// the kind decrunchers spend their time in, a counter loop of the kind
// intros wait in, and the decrunchers of real packed programs, run as
// unpacking runs them.
//
// The packed programs are the files of the folder KAVRO_PACKED_DIR names
// (bench/emulator.sh makes them with bench/make-pool.sh); without it that
// benchmark is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emulator/C64.h"
#include "emulator/Cpu6510.h"
#include "emulator/FlatBus.h"
#include "unpack/Unpack.h"

#ifndef KAVRO_SHARED_DIR
#define KAVRO_SHARED_DIR "../shared"
#endif

namespace {

using namespace emulator;

using testing::tFlatBus;

using tBytes = std::vector<std::uint8_t>;

tBytes ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void ReportRate(benchmark::State& state, std::uint64_t cycles) {
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

void FunctionalTest(benchmark::State& state) {
  const tBytes image = ReadWhole(KAVRO_SHARED_DIR "/fixtures/6502-functional-test/6502_functional_test.bin");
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
  ReportRate(state, cycles);
}

// Runs code placed at $0800 on a new C64 for a number of cycles, with
// setUp's memory, and counts the cycles run; a run that stops before its
// budget is an error.
template <class tSetUp>
void RunOnC64(benchmark::State& state, const tBytes& code, std::uint64_t budget, tSetUp setUp) {
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    auto c64 = std::make_unique<tC64>();
    std::copy(code.begin(), code.end(), c64->Ram.begin() + 0x0800);
    setUp(*c64);
    tCpu6510 cpu(*c64);
    cpu.SetRegisters({.Pc = 0x0800, .Sp = 0xFF});
    if (cpu.Run(budget) != tStop::Budget) {
      state.SkipWithError("the loop stopped early");
      return;
    }
    cycles += cpu.Cycles();
  }
  ReportRate(state, cycles);
}

// Copies 16 KiB from $1000 to $9000, again and again, with $01 = $34 (all
// RAM), as a decruncher moving its data does.
void CopyLoop(benchmark::State& state) {
  const tBytes code = {
      0xEE, 0x00, 0x10,                                // a new byte each time round
      0xA9, 0x34, 0x85, 0x01,                          // all RAM
      0xA9, 0x10, 0x85, 0xFC, 0xA9, 0x90, 0x85, 0xFE,  // from $1000 to $9000
      0xA0, 0x00, 0x84, 0xFB, 0x84, 0xFD, 0xA2, 0x40,
      0xB1, 0xFB, 0x91, 0xFD, 0xC8, 0xD0, 0xF9,  // a page
      0xE6, 0xFC, 0xE6, 0xFE, 0xCA, 0xD0, 0xF2,  // 64 pages
      0x4C, 0x00, 0x08};                         // and again
  RunOnC64(state, code, 50'000'000, [](tC64& c64) {
    for (unsigned a = 0x1000; a < 0x5000; ++a) c64.Ram[a] = static_cast<std::uint8_t>(a * 7);
  });
}

// Counts in X and Y with the memory unchanged for 65,536 rounds at a time,
// then in a byte of zero page: an intro's wait, which the loop detection
// watches on every taken branch.
void CounterLoop(benchmark::State& state) {
  const tBytes code = {
      0xE8, 0xD0, 0xFD,  // INX, BNE
      0xC8, 0xD0, 0xFA,  // INY, BNE
      0xE6, 0xFB,        // INC $FB
      0x4C, 0x00, 0x08};
  RunOnC64(state, code, 50'000'000, [](tC64&) {});
}

// The decrunchers of the packed programs in KAVRO_PACKED_DIR, each run as
// unpacking runs it, to its last hand-over.
void Decrunch(benchmark::State& state) {
  const char* const dir = std::getenv("KAVRO_PACKED_DIR");
  if (!dir) {
    state.SkipWithError("KAVRO_PACKED_DIR names no folder of packed programs");
    return;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<tBytes> programs;
  for (const auto& path : paths) programs.push_back(ReadWhole(path));
  std::uint64_t cycles = 0;
  unsigned unpacked = 0;
  for (auto _ : state) {
    unpacked = 0;
    for (const tBytes& program : programs) {
      const unpack::tUnpackResult result = unpack::Unpack(program);
      cycles += result.CyclesRun;
      unpacked += result.Unpacked ? 1 : 0;
    }
  }
  state.counters["programs"] = static_cast<double>(programs.size());
  state.counters["unpacked"] = unpacked;
  ReportRate(state, cycles);
}

}  // namespace

BENCHMARK(FunctionalTest)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(CounterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Decrunch)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
