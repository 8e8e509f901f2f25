// Where the checked program's hits lie in its code: the program is traced,
// each of its hits gets its place, and its report the sums by place.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/model/ProgramReport.h"

namespace engine {

struct tCheckOptions;

// How many parts of a program the page's bar shows.
inline constexpr std::size_t CodeBarParts = 64;

// The notes of a program whose trace the file's budget ended, or left no
// room for: hits that it did not reach are not traced.
inline constexpr std::string_view TraceCutNote = "traced in part: the file's unpack budget is spent";
inline constexpr std::string_view NotTracedNote = "not traced: the file's unpack budget is spent";

// program: the checked program's file (load address first), all of it:
// the one report.Unpacked describes, when set. Its run and its static
// tracing get budget cycles together at most (the run no more than the
// options' trace cycles); returns the cycles they cost.
std::uint64_t PlaceHits(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                        std::uint64_t budget);

// Whether the checked program program has somewhere to start tracing:
// an unpacked one always; else a SYS line or a cartridge's start.
bool HasEntryPoint(const tProgramReport& report, std::span<const std::uint8_t> program);

// For a program too large to be held and traced: its hits are not traced.
void LeaveUntraced(tProgramReport& report, const tCheckOptions& options);

}  // namespace engine
