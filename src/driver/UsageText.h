#pragma once

#include "driver/OutputBuffer.h"

namespace kavroscan {

// The ten lines shown when no file is named.
void WriteUsage(tOutputBuffer& output);

}  // namespace kavroscan
