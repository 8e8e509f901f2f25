#include "engine/containers/Petscii.h"

#include "checker/HexText.h"

namespace engine {

namespace {

// $20-$5D read the same in PETSCII and ASCII (A-Z as the capitals the C64
// shows), except $5C, the pound sign.
bool ReadsAsAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x5D && byte != 0x5C; }
}  // namespace

std::string PetsciiName(std::span<const std::uint8_t> name, std::string_view padding) {
  std::size_t length = name.size();
  while (length > 0 && padding.find(static_cast<char>(name[length - 1])) != std::string_view::npos) --length;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = name[i];
    if (ReadsAsAscii(byte)) {
      text += static_cast<char>(byte);
    } else if (byte >= 0xC1 && byte <= 0xDA) {
      // The shifted letters, as lowercase: no other byte becomes one.
      text += static_cast<char>('a' + (byte - 0xC1));
    } else {
      text += '{';
      text += checker::ByteText(byte);
      text += '}';
    }
  }
  return text;
}

}  // namespace engine
