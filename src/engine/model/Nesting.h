// Where the bytes being checked lie: inside which containers, under which
// name, how deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct tNesting {
  std::vector<std::string> Entry;  // names inside containers, outermost first
  std::string Name;                // the file's or entry's own name, for its kind
  unsigned Depth = 0;              // containers around the bytes

  tNesting Inside(const std::string& name) const {
    tNesting inner{Entry, name, Depth + 1};
    inner.Entry.push_back(name);
    return inner;
  }
};

// How bytes of no known kind are told.
enum class tDetect : std::uint8_t {
  Archives,    // a file named without a telling extension: an archive, else a program
  Everything,  // standard input, a bare compressed file's content: any kind
};

// Containers inside containers: no deeper than this.
inline constexpr unsigned DeepestNesting = 8;

// The programs checked of one container or archive; the rest are counted
// in one error row, so that a crafted file of millions of empty entries
// costs neither the memory nor the report.
inline constexpr std::uint64_t MostPrograms = 100'000;
inline std::string TooManyProgramsText(std::uint64_t notChecked) {
  return "more than 100,000 programs: " + std::to_string(notChecked) + " not checked";
}

}  // namespace engine
