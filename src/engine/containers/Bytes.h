// Fields of the containers' headers and entries: little-endian numbers, as
// the C64 formats store them, big-endian ones, as CRT files do, and the
// magic texts that start a file. The caller has checked that the bytes are
// there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine::bytes {

inline unsigned Word(std::span<const std::uint8_t> p, std::size_t at) { return p[at] | (unsigned{p[at + 1]} << 8); }
inline std::uint64_t Long(std::span<const std::uint8_t> p, std::size_t at) {
  return Word(p, at) | (std::uint64_t{Word(p, at + 2)} << 16);
}

inline unsigned WordBigEndian(std::span<const std::uint8_t> p, std::size_t at) {
  return (unsigned{p[at]} << 8) | p[at + 1];
}
inline std::uint64_t LongBigEndian(std::span<const std::uint8_t> p, std::size_t at) {
  return (std::uint64_t{WordBigEndian(p, at)} << 16) | WordBigEndian(p, at + 2);
}

// Whether bytes start with magic, byte for byte (a zero byte in magic
// included).
inline bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace engine::bytes
