// The ways the scanner can examine a run of positions: the plain loop that
// looks up every position, and vector loops that let only the positions
// passing the pre-filter reach the same lookup. Every path reports exactly
// the same hits in the same order; the fastest one the processor has is
// chosen when the program runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checker/HitReporter.h"

namespace checker {

enum class tScanPath : std::uint8_t { Plain, Sse2, Avx2 };

inline constexpr tScanPath AllScanPaths[] = {tScanPath::Plain, tScanPath::Sse2, tScanPath::Avx2};

// Examines the positions p[0] to p[count - 1]; p[count + 1] must be
// readable. p[0] is at file offset offset.
using tScanPositions = void (*)(const std::uint8_t* p, std::size_t count, std::uint64_t offset,
                                tHitReporter& reporter);

std::string_view ScanPathName(tScanPath path);
// Whether this build and this processor can run the path.
bool ScanPathAvailable(tScanPath path);
tScanPath BestScanPath();
tScanPositions ScanPositionsFor(tScanPath path);  // path must be available

// The path ScanFile uses: BestScanPath() unless a test or benchmark chose
// another.
tScanPath ActiveScanPath();
void UseScanPath(tScanPath path);

}  // namespace checker
