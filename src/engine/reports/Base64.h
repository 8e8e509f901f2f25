// Base64 (RFC 4648, with padding), for names whose exact bytes a report
// must keep although they are not text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += Alphabet[(group >> shift) & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return;
  const unsigned group = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
  out += Alphabet[(group >> 18) & 63];
  out += Alphabet[(group >> 12) & 63];
  out += left == 2 ? Alphabet[(group >> 6) & 63] : '=';
  out += '=';
}

}  // namespace engine
