// The CBM DOS file types, as the reports name them: by the number that a
// directory entry's type byte holds in its low four bits, and by the
// capital letter that Lynx directories and PC64 extensions use.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::string_view CbmFileTypes[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};
inline constexpr std::string_view UnknownFileType = "???";

constexpr std::string_view CbmFileTypeOf(unsigned number) {
  return number < std::size(CbmFileTypes) ? CbmFileTypes[number] : UnknownFileType;
}

// 'D', 'S', 'P', 'U' or 'R'; the 1581's partitions have no letter.
constexpr std::string_view CbmFileTypeOfLetter(char letter) {
  for (unsigned number = 0; number < 5; ++number) {
    if (CbmFileTypes[number][0] == letter) return CbmFileTypes[number];
  }
  return UnknownFileType;
}

}  // namespace engine
