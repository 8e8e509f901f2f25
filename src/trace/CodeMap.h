// Which bytes of a program are code: for each byte of the program as it
// lies in the C64's memory, whether an instruction that a trace reached
// starts there, and whether one covers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace trace {

// Where a hit lies in its program.
enum class tCodePlace : std::uint8_t {
  NotTraced,  // nothing was traced (no entry point), or no trace got this far
  Code,       // an instruction that a trace reached starts here
  Operand,    // inside such an instruction, which is not this one
  Unreached,  // no trace reached these bytes
};

class tCodeMap {
 public:
  // No program traced: every place is NotTraced.
  tCodeMap() = default;
  // The program's bytes at first, size of them (cut at the end of memory).
  tCodeMap(std::uint16_t first, std::size_t size);

  bool Traced() const { return Marks.has_value(); }
  std::uint16_t First() const { return Start; }
  std::size_t Size() const { return Marks ? Marks->size() : 0; }
  bool Inside(std::uint16_t address) const { return Marks && std::uint16_t(address - Start) < Marks->size(); }

  // An instruction of length bytes at address; the bytes outside the
  // program are left.
  void MarkInstruction(std::uint16_t address, unsigned length);
  bool StartsInstruction(std::uint16_t address) const { return Inside(address) && ((*Marks)[Index(address)] & StartBit); }
  bool Covered(std::uint16_t address) const { return Inside(address) && ((*Marks)[Index(address)] & CoverBit); }

  // The trace stopped before it was done: bytes that it did not reach
  // are not traced, not unreached.
  void Cut() { Stopped = true; }
  bool WasCut() const { return Stopped; }

  tCodePlace PlaceOf(std::uint16_t address) const;
  // The place of a hit at offset of the program file (load address first).
  tCodePlace PlaceOfOffset(std::uint64_t offset) const;
  // The bytes that some reached instruction covers.
  std::size_t CodeBytes() const { return Covering; }

 private:
  static constexpr std::uint8_t StartBit = 1, CoverBit = 2;
  std::size_t Index(std::uint16_t address) const { return std::uint16_t(address - Start); }
  std::uint16_t Start = 0;
  std::optional<std::vector<std::uint8_t>> Marks;
  std::size_t Covering = 0;
  bool Stopped = false;
};

std::string_view PlaceName(tCodePlace place);

}  // namespace trace
