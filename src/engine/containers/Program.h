// What a container reader gives: the programs it holds, each as the bytes
// of a program file (load address first), and what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct tFoundProgram {
  std::string Name;  // as displayed; empty for the only program of a file
  std::string Type;  // "PRG", "SEQ", "USR", "REL", "DEL", "CHIP"
  std::vector<std::uint8_t> Bytes;  // the program; with Error, what could be read
  std::string Error;                // empty when the program was read whole
  std::string Note = {};            // what the report should say of it, or ""
};

// Called once per program, in the container's own order.
using tEachProgram = std::function<void(tFoundProgram&&)>;

}  // namespace engine
