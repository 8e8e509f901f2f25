// Packed programs: the decruncher is run and the program it unpacks is
// checked as well; the report's verdict is then that program's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "engine/model/ProgramReport.h"
#include "unpack/Unpack.h"

namespace engine {

struct tCheckOptions;

// The cycles that the programs of one file may still run, shared by the
// threads that check its parts. A program run on another thread reserves
// a whole program's budget first, in the file's order, so that its budget
// is the same as if all ran one after another; one that finds less than
// that left runs once those before it are done, on what they left.
class tUnpackAllowance {
 public:
  explicit tUnpackAllowance(std::uint64_t total) : Cycles(total) {}
  // What is left beside the reserved.
  std::uint64_t Left() const {
    std::lock_guard lock(Mutex);
    return Cycles - std::min(Cycles, Reserved);
  }
  void Spend(std::uint64_t cycles) {
    std::lock_guard lock(Mutex);
    Cycles -= std::min(Cycles, cycles);
  }
  // Reserves budget when that much is left beside the reserved.
  bool TryReserve(std::uint64_t budget) {
    std::lock_guard lock(Mutex);
    if (Cycles - std::min(Cycles, Reserved) < budget) return false;
    Reserved += budget;
    return true;
  }
  // A reserved run is done: it spent cycles of its budget.
  void Settle(std::uint64_t budget, std::uint64_t cycles) {
    std::lock_guard lock(Mutex);
    Reserved -= budget;
    Cycles -= std::min(Cycles, cycles);
  }

 private:
  mutable std::mutex Mutex;
  std::uint64_t Cycles;
  std::uint64_t Reserved = 0;
};

// Unpacking and tracing share it; the note is the unpacking's.
inline constexpr std::string_view AllowanceSpentNote = "the file's unpack budget is spent";

// The largest program file that is ever run.
inline constexpr std::size_t LargestRunnable = unpack::LargestProgram;

// Runs program (a program file: load address first) when it starts with a
// SYS into itself, and sets report.Unpacked or report.UnpackNote; then
// traces the program checked (the unpacked one, or program) and gives its
// hits their places.
// Both runs spend their cycles from allowance, the file's for unpacking and
// tracing together: a program that the allowance no longer covers is not
// run (its trace is static only), and one that it cut short says so.
// reserved: RunCyclesOf(report, program, options) were reserved for it
// (TryReserve).
void RunProgram(tProgramReport& report, std::span<const std::uint8_t> program, const tCheckOptions& options,
                tUnpackAllowance& allowance, bool reserved = false);

// Whether RunProgram would run program's decruncher.
bool RunsWhenChecked(std::span<const std::uint8_t> program, const tCheckOptions& options);

// The cycles RunProgram may run for program: its decruncher's budget and
// its trace's; 0 when it runs neither.
std::uint64_t RunCyclesOf(const tProgramReport& report, std::span<const std::uint8_t> program,
                          const tCheckOptions& options);

}  // namespace engine
