// Directory names as text: PETSCII letters, digits and punctuation as
// ASCII ($41-$5A as capitals, as the C64 shows them; the shifted letters
// $C1-$DA as small letters), every other byte as {$XX}, so that the name
// stays exact and two different names never look the same.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// padding: the bytes that fill a name up to its field (disks: the shifted
// blank); trailing padding is dropped.
std::string PetsciiName(std::span<const std::uint8_t> name, std::string_view padding = "\xA0");

}  // namespace engine
