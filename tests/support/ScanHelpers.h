// Runs the scanner alone over bytes held by the fake platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checker/Scanner.h"
#include "driver/HitLineWriter.h"
#include "driver/InputSource.h"
#include "support/FakeSystem.h"

namespace kavroscan::testing {
using namespace checker;

// Holds the same two fields as the step model's result, so a test can compare the two directly.
struct tScanResult {
  std::string Lines;
  tHitCounters Counters{};
};

// Opens the fake's own file name, so the open succeeds and the empty result is only a guard. A
// small block or short readSizes moves the places where reads split an instruction; empty
// readSizes lets a read deliver all it asks for.
inline tScanResult Scan(const std::vector<std::uint8_t>& bytes, tCheckMode mode = {},
                        std::vector<std::size_t> readSizes = {}, std::size_t block = 4096) {
  tFakePlatform platform;
  platform.File = bytes;
  platform.ReadSizes = std::move(readSizes);
  std::vector<std::uint8_t> in(tInputSource::Carry + block);
  std::vector<char> out(1 << 16);
  tOutputBuffer output(platform, out);
  tInputSource input(platform, in);
  if (input.OpenInput(platform.FileName) != 0) return {};
  tHitLineWriter lines(output);
  tHitReporter reporter(lines, mode);
  ScanFile(input, reporter);
  // Lines still waiting in the buffer reach platform.Output here, so the flush must come before
  // the result is built.
  output.Flush(tFailureSite::FinalFlush);
  return {platform.Output, reporter.Counters};
}

inline std::vector<std::uint8_t> Repeat(const std::vector<std::uint8_t>& bytes, std::size_t times) {
  std::vector<std::uint8_t> all;
  all.reserve(bytes.size() * times);
  for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
  return all;
}

}  // namespace kavroscan::testing
