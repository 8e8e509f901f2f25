// A large regular file scanned on several threads. Each reading thread owns
// one chunk buffer, so the bytes it reads stay in its own cache: thread t
// reads chunks t, t + T, t + 2T, ... by positional reads ahead of the scan,
// examines their inner positions and formats their hit lines into a ring of
// text of its own, handed over in blocks. The main thread does everything
// the run shows, in file order, exactly as the sequential scan does it: the
// same size query before every chunk, the same failures at the same places,
// the positions at the chunks' joints, and the hit lines through the same
// output buffer, handed over at the same bytes. A chunk shorter than asked
// (the file changed, or a short read) sends the read-ahead back to where the
// scan is, so that the scan never uses bytes a later read may not give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/HitReporter.h"
#include "driver/InputSource.h"
#include "driver/OutputBuffer.h"
#include "os/Platform.h"

namespace kavroscan {

using checker::tHitReporter;
using os::tInputKind;
using os::tPlatform;

struct tParallelSettings {
  std::uint64_t MinimumSize = UINT64_MAX;  // smaller files take the sequential path
  std::size_t Chunk = 0;                   // bytes a positional read asks for
  unsigned Threads = 0;                    // reading and scanning threads
  std::size_t TextBlocks = 0;              // blocks of hit lines per thread
  std::size_t TextRoom = 0;                // bytes of their text per thread (raised to a line's room)
};

// The program's own settings for this platform, by measurement.
tParallelSettings DefaultParallelSettings(tPlatform& platform);

// Whether a file just opened takes the parallel path.
bool ScanInParallel(tPlatform& platform, tInputKind kind, const tParallelSettings& settings);

// Scans the open file to its end; sets input.BytesRead and input.AtEnd.
// The reporter writes its hit lines to output.
void ScanFileInParallel(tPlatform& platform, tInputSource& input, tHitReporter& reporter, tOutputBuffer& output,
                        const tParallelSettings& settings);

}  // namespace kavroscan
