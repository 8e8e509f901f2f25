// Bytes per second of the scanner core on each scan path, on random bytes
// (almost no hits: the pre-filter's speed) and on dense instruction data
// (the cost of hits and their lines). Output goes to a platform that
// discards it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "checker/ScanPaths.h"
#include "driver/HitLineWriter.h"
#include "driver/OutputBuffer.h"
#include "os/Platform.h"

namespace kavroscan {
using namespace checker;
using namespace os;
namespace {

class tDiscardingPlatform final : public tPlatform {
 public:
  int OpenForReading(std::string_view, tInputKind&) override { return 0; }
  std::uint64_t SizeAtOpen() const override { return 0; }
  int QueryRemaining(std::uint64_t& remaining) override { remaining = 0; return 0; }
  int QueryRemainingFrom(std::uint64_t, std::uint64_t& remaining) override { remaining = 0; return 0; }
  int ReadAt(std::uint64_t, std::uint8_t*, std::size_t, std::size_t& delivered) override { delivered = 0; return 0; }
  unsigned AvailableProcessors() override { return 1; }
  int ReadBytes(std::uint8_t*, std::size_t, std::size_t& delivered) override { delivered = 0; return 0; }
  int CloseInput() override { return 0; }
  bool OutputIsTerminal() override { return false; }
  int WriteOutput(const char*, std::size_t size, std::size_t& written) override {
    written = size;
    return 0;
  }
};

// Large enough that the branch predictor cannot learn the data by heart,
// as it would a block scanned over and over.
constexpr std::size_t BlockSize = 16 * 1024 * 1024;

std::vector<std::uint8_t> RandomBlock() {
  std::mt19937_64 random(1);
  std::vector<std::uint8_t> block(BlockSize + 2);
  for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
  return block;
}

// Random bytes with a listed instruction every 26 bytes on average.
std::vector<std::uint8_t> DenseBlock() {
  static constexpr std::uint8_t Hits[][3] = {
      {0x20, 0xB1, 0xFF}, {0x4C, 0xD5, 0xFF}, {0x8D, 0x18, 0x03}, {0x85, 0xBA, 0x00}, {0x8E, 0x26, 0x03}};
  std::mt19937_64 random(2);
  std::vector<std::uint8_t> block = RandomBlock();
  for (std::size_t i = 0; i + 3 < block.size(); i += 20 + random() % 13) {
    const auto& hit = Hits[random() % 5];
    std::copy(std::begin(hit), std::end(hit), block.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return block;
}

// Code-like data: instructions every few bytes, most of them near misses
// (KERNAL calls and stores in no table), one in fifty a hit.
std::vector<std::uint8_t> NearMissBlock() {
  static constexpr std::uint8_t Misses[][3] = {{0x20, 0xD2, 0xFF}, {0x20, 0xE4, 0xFF}, {0x20, 0xCF, 0xFF},
                                               {0x8D, 0x86, 0x02}, {0x8D, 0x88, 0x02}, {0xEE, 0x20, 0x02},
                                               {0x8E, 0x14, 0x03}, {0x4C, 0x81, 0xEA}};
  static constexpr std::uint8_t Hits[][3] = {{0x20, 0xB1, 0xFF}, {0x8D, 0x18, 0x03}, {0x85, 0xBA, 0x00}};
  std::mt19937_64 random(3);
  std::vector<std::uint8_t> block = RandomBlock();
  for (std::size_t i = 0; i + 3 < block.size(); i += 3 + random() % 8) {
    const auto& instruction = random() % 50 == 0 ? Hits[random() % 3] : Misses[random() % 8];
    std::copy(std::begin(instruction), std::end(instruction), block.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return block;
}

void Scan(benchmark::State& state, tScanPath path, const std::vector<std::uint8_t>& block) {
  if (!ScanPathAvailable(path)) {
    state.SkipWithError("scan path not available on this processor");
    return;
  }
  tDiscardingPlatform platform;
  static char storage[64 * 1024];
  tOutputBuffer output(platform, storage);
  tHitLineWriter lines(output);
  tHitReporter reporter(lines, {});
  const tScanPositions scan = ScanPositionsFor(path);
  for (auto _ : state) {
    scan(block.data(), block.size() - 2, 0, reporter);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (block.size() - 2)));
  state.counters["hits/MiB"] = static_cast<double>(reporter.Counters[0] + reporter.Counters[1] +
                                                   reporter.Counters[2] + reporter.Counters[3] +
                                                   reporter.Counters[4]) /
                               static_cast<double>(state.iterations()) * (1024.0 * 1024.0 / BlockSize);
}

void Register() {
  static const auto random = RandomBlock();
  static const auto dense = DenseBlock();
  static const auto nearMiss = NearMissBlock();
  for (tScanPath path : AllScanPaths) {
    const std::string name(ScanPathName(path));
    benchmark::RegisterBenchmark(("Random/" + name).c_str(), [path](benchmark::State& s) { Scan(s, path, random); });
    benchmark::RegisterBenchmark(("Dense/" + name).c_str(), [path](benchmark::State& s) { Scan(s, path, dense); });
    benchmark::RegisterBenchmark(("NearMiss/" + name).c_str(), [path](benchmark::State& s) { Scan(s, path, nearMiss); });
  }
}

}  // namespace
}  // namespace kavroscan

int main(int argc, char** argv) {
  kavroscan::Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
