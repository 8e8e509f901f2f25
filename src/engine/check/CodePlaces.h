// Where the checked program's hits lie in its code: the program is traced,
// each of its hits gets its place, and its report the sums by place.
#pragma once

#include <cstdint>
#include <span>

#include "engine/check/ProgramReport.h"

namespace kavrocheck {

struct tCheckOptions;

// How many parts of a program the page's bar shows.
inline constexpr std::size_t CodeBarParts = 64;

// program: the checked program's file (load address first), all of it.
// unpacked: it is the program report.Unpacked describes.
void PlaceHits(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options);

// For a program too large to be held and traced: its hits are not traced.
void LeaveUntraced(tProgramReport& report, const tCheckOptions& options);

}  // namespace kavrocheck
