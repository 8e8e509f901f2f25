// Packed programs: the decruncher is run and the program it unpacks is
// checked as well; the report's verdict is then that program's.
#pragma once

#include <cstdint>
#include <span>

#include "engine/check/ProgramReport.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

struct tCheckOptions;

// The largest program file that is ever run.
inline constexpr std::size_t LargestRunnable = unpack::LargestProgram;

// Runs program (a program file: load address first) when it starts with a
// SYS into itself, and sets report.Unpacked or report.UnpackNote.
void CheckUnpacked(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options);

}  // namespace kavrocheck
