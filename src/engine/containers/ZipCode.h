// Zip-Code sets: a 1541 disk split into the files 1!NAME .. 4!NAME (tracks
// 1-8, 9-16, 17-25, 26-35; 5!NAME for tracks 36-40 of a 40-track disk),
// each a series of sector records stored as they are, filled with one byte
// or run-length packed. Read together as one disk, as a D64 is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/containers/Program.h"

namespace engine {

inline constexpr unsigned ZipCodeParts = 5;

// 1 to 5 for a file name "1!NAME" .. "5!NAME" (not the six-file "1!!NAME"),
// else none. name may be a path.
std::optional<unsigned> ZipCodePart(std::string_view name);
// The path of part n beside the part at path: "dir/1!GAME" -> "dir/3!GAME".
std::string ZipCodeSibling(std::string_view path, unsigned part);

// The files of one set as the reader takes them: for parts 1 to 5, a
// four-byte length and the bytes, or the length 0xFFFFFFFF for a part
// that is not there.
std::vector<std::uint8_t> ZipCodeSet(std::span<const std::optional<std::vector<std::uint8_t>>> parts);

std::string ReadZipCode(std::span<const std::uint8_t> set, const tEachProgram& each);

}  // namespace engine
