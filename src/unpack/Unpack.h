// Runs a packed program's decruncher on an emulated C64 and takes what it
// unpacks: the program that the last hand-over starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace unpack {

inline constexpr std::uint64_t DefaultCycleBudget = 50'000'000;
inline constexpr unsigned MostStages = 4;
// The largest program file that fits a C64's memory from $0801: larger
// ones are never run.
inline constexpr std::size_t LargestProgram = 0x10000 - 0x0801 + 2;

struct tUnpacked {
  std::uint16_t Load = 0;
  std::vector<std::uint8_t> Program;  // as a program file: load address first
  std::optional<std::uint16_t> Start;  // where the last hand-over jumped; none for BASIC's RUN
  unsigned Stages = 0;
  std::uint64_t Cycles = 0;  // up to the last hand-over
};

struct tUnpackResult {
  bool Ran = false;                    // it SYSes into itself, so it was run
  std::uint64_t CyclesRun = 0;         // all the cycles it ran, up to where it stopped
  std::optional<tUnpacked> Unpacked;   // set: it was packed
  std::string Note;                    // ran and not packed: why
};

// Whether Unpack runs program: it SYSes into itself and fits the C64.
bool Runs(std::span<const std::uint8_t> program);

// program is the file: load address, then the bytes.
tUnpackResult Unpack(std::span<const std::uint8_t> program, std::uint64_t cycleBudget = DefaultCycleBudget);

}  // namespace unpack
