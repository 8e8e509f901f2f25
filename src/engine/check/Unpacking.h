// Packed programs: the decruncher is run and the program it unpacks is
// checked as well; the report's verdict is then that program's.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/check/ProgramReport.h"
#include "unpack/Unpack.h"

namespace kavrocheck {

struct tCheckOptions;

// The cycles that the programs of one file may still run, shared by the
// threads that check its parts.
class tUnpackAllowance {
 public:
  explicit tUnpackAllowance(std::uint64_t total) : Cycles(total) {}
  std::uint64_t Left() const { return Cycles.load(std::memory_order_relaxed); }
  void Spend(std::uint64_t cycles) {
    std::uint64_t left = Cycles.load(std::memory_order_relaxed);
    while (!Cycles.compare_exchange_weak(left, left - std::min(left, cycles), std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<std::uint64_t> Cycles;
};

inline constexpr std::string_view AllowanceSpentNote = "the file's unpack budget is spent";

// The largest program file that is ever run.
inline constexpr std::size_t LargestRunnable = unpack::LargestProgram;

// Runs program (a program file: load address first) when it starts with a
// SYS into itself, and sets report.Unpacked or report.UnpackNote.
// Each run spends its cycles from allowance; a program that the allowance
// no longer covers is not run, and one that it cut short says so.
void CheckUnpacked(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                   tUnpackAllowance& allowance);

}  // namespace kavrocheck
