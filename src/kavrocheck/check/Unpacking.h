// Packed programs: the decruncher is run and the program it unpacks is
// checked as well; the report's verdict is then that program's.
#pragma once

#include <cstdint>
#include <span>

#include "kavrocheck/check/ProgramReport.h"

namespace kavrocheck {

struct tCheckOptions;

// The largest program file that fits a C64's memory from $0801: larger
// ones are never run.
inline constexpr std::size_t LargestRunnable = 0x10000 - 0x0801 + 2;

// Runs program (a program file: load address first) when it starts with a
// SYS into itself, and sets report.Unpacked or report.UnpackNote.
void Unpack(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options);

}  // namespace kavrocheck
