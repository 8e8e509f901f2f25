// Tracing a program's code without running it, as a tracing disassembler
// does: from each entry point along every way the instructions allow.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "trace/CodeMap.h"

namespace trace {

// The program's bytes as they lie in memory from map.First().
struct tProgramImage {
  std::uint16_t First = 0;
  std::span<const std::uint8_t> Bytes;  // cut at the end of memory
  bool Holds(std::uint16_t address) const { return std::uint16_t(address - First) < Bytes.size(); }
  std::uint8_t At(std::uint16_t address) const { return Bytes[std::uint16_t(address - First)]; }
};

// Marks in map every instruction reachable from entries: on after each
// instruction, both ways of a branch, into a JSR's target and on after it,
// to a JMP's target; never past RTS, RTI, BRK, JAM or JMP indirect. A call
// to a routine in returnsElsewhere (one seen to return past its call, as
// routines that read data after their JSR do) does not go on after it.
// Calls out of the program (the KERNAL, BASIC) go on after the call.
// Each instruction visited costs the cycles it takes, from budget: one
// that no longer fits stops the trace, and the map is then cut (what it
// did not reach is not traced rather than unreached). Returns the cycles
// spent.
std::uint64_t TraceStatically(const tProgramImage& image, std::span<const std::uint16_t> entries,
                              const std::vector<bool>& returnsElsewhere, tCodeMap& map, std::uint64_t budget);


}  // namespace trace
