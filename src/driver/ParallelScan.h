// A large regular file scanned on several threads: positional reads of
// chunks ahead of the scan, each chunk's inner positions examined by the
// thread that read it, and everything the run shows done on the main
// thread in file order, exactly as the sequential scan does it: the same
// size query before every chunk, the same failures at the same places,
// the hit lines through the same output buffer. A chunk shorter than asked
// (the file changed, or a short read) sends the read-ahead back to where
// the scan is, so that the scan never uses bytes a later read may not give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/HitReporter.h"
#include "driver/InputSource.h"
#include "os/Platform.h"

namespace kavroscan {

using scan::tHitReporter;
using os::tInputKind;
using os::tPlatform;

struct tParallelSettings {
  std::uint64_t MinimumSize = UINT64_MAX;  // smaller files take the sequential path
  std::size_t Chunk = 0;                   // bytes a positional read asks for
  unsigned Threads = 0;                    // reading and scanning threads
  std::size_t Slots = 0;                   // chunks in memory at once
  std::size_t HitsPerChunk = 0;            // hits a chunk keeps; the rest the main thread finds
};

// The program's own settings for this platform, by measurement.
tParallelSettings DefaultParallelSettings(tPlatform& platform);

// Whether a file just opened takes the parallel path.
bool ScanInParallel(tPlatform& platform, tInputKind kind, const tParallelSettings& settings);

// Scans the open file to its end; sets input.BytesRead and input.AtEnd.
void ScanFileInParallel(tPlatform& platform, tInputSource& input, tHitReporter& reporter,
                        const tParallelSettings& settings);

}  // namespace kavroscan
