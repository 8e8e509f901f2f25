#pragma once

#include "checker/HitReporter.h"
#include "driver/OutputBuffer.h"

namespace kavroscan {

using checker::tCheckMode;
using checker::tHitCounters;

// The counts after the scan: the incompatible block while incompatible
// entries are checked, the compatible block while compatible ones are.
void WriteSummary(tOutputBuffer& output, tCheckMode mode, const tHitCounters& counters);

}  // namespace kavroscan
