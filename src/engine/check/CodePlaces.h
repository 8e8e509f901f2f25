// Where the checked program's hits lie in its code: the program is traced,
// each of its hits gets its place, and its report the sums by place.
#pragma once

#include <cstdint>
#include <span>

#include "engine/model/ProgramReport.h"

namespace engine {

struct tCheckOptions;

// How many parts of a program the page's bar shows.
inline constexpr std::size_t CodeBarParts = 64;

// program: the checked program's file (load address first), all of it:
// the one report.Unpacked describes, when set. Its run gets runCycles at
// most; returns the cycles it ran.
std::uint64_t PlaceHits(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                        std::uint64_t runCycles);

// Whether the checked program program has somewhere to start tracing:
// an unpacked one always; else a SYS line or a cartridge's start.
bool HasEntryPoint(const tProgramReport& report, std::span<const std::uint8_t> program);

// For a program too large to be held and traced: its hits are not traced.
void LeaveUntraced(tProgramReport& report, const tCheckOptions& options);

}  // namespace engine
