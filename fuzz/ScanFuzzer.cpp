// Differential fuzzing of the scanner: arbitrary bytes, delivered in
// arbitrary read sizes and blocks, scanned on every scan path and by the
// step model; any difference in lines or counts is a finding.
//
// Input layout: byte 0 the check mode (bits 0 and 1) and the block size
// (bits 2 to 7), bytes 1 to 8 the read sizes (0 means "all asked"), the
// rest the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "checker/ScanPaths.h"
#include "support/ScanHelpers.h"
#include "support/StepModel.h"

using namespace kavroscan;
using namespace checker;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const tCheckMode mode{(data[0] & 1) != 0, (data[0] & 2) != 0};
  const std::size_t block = 1 + (data[0] >> 2) * 37u;  // 1 to 2332 bytes
  std::vector<std::size_t> reads;
  for (std::size_t i = 1; i < 9; ++i) reads.push_back(data[i] == 0 ? SIZE_MAX : data[i]);
  const std::vector<std::uint8_t> file(data + 9, data + size);

  const auto expected = testing::RunStepModel(file, mode);
  for (tScanPath path : AllScanPaths) {
    if (!ScanPathAvailable(path)) continue;
    UseScanPath(path);
    const auto result = testing::Scan(file, mode, reads, block);
    if (result.Lines != expected.Lines || result.Counters != expected.Counters) std::abort();
  }
  return 0;
}
