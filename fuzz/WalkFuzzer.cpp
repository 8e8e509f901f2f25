// kavrocheck's whole check of one input, as standard input: content
// detection, archives (libarchive) nested in archives, C64 containers,
// programs. Any bytes: reports or errors, no crash, no hang, memory
// bounded by the limits on archives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/FakeSystem.h"
#include "engine/check/CheckFile.h"

using namespace kavrocheck;
using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::tFakeHost host;
  host.Input.Bytes.assign(data, data + size);
  host.Input.ReadPiece = 4096;
  tWorkerState state;
  const tWorkItem item{"-", true, std::nullopt, {}, tDetect::Everything};
  // Small budgets for what runs, for each program and for the file.
  const tCheckOptions options{{true, true}, true, true, 100'000, 64 * 100'000};
  const auto reports = CheckFile(host, item, options, state);
  for (const tProgramReport& report : reports) {
    if (report.Entry.size() > 16) std::abort();
    if (!report.Error.empty() && report.Counters != checker::tHitCounters{}) std::abort();
  }
  return 0;
}
