#include "engine/containers/Lynx.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/containers/CbmFileType.h"
#include "engine/containers/Petscii.h"

namespace engine {

namespace {

constexpr std::size_t BlockSize = 254;
constexpr std::uint8_t Cr = 0x0D;
// The signature line lies near the start, after the BASIC stub.
constexpr std::size_t SignatureWindow = 1024;

// The directory as lines, read one after another.
class tLines {
 public:
  tLines(std::span<const std::uint8_t> bytes, std::size_t at) : Bytes(bytes), At(at) {}

  std::optional<std::span<const std::uint8_t>> Next() {
    if (At >= Bytes.size()) return std::nullopt;
    const auto end = std::find(Bytes.begin() + static_cast<std::ptrdiff_t>(At), Bytes.end(), Cr);
    if (end == Bytes.end()) return std::nullopt;
    const auto line = Bytes.subspan(At, static_cast<std::size_t>(end - Bytes.begin()) - At);
    At += line.size() + 1;
    return line;
  }

  // A decimal number with blanks around it.
  std::optional<std::uint64_t> Number() {
    const auto line = Next();
    if (!line) return std::nullopt;
    return NumberAtStart(*line, true);
  }

  static std::optional<std::uint64_t> NumberAtStart(std::span<const std::uint8_t> text, bool whole) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 12; ++i, ++digits) {
      value = value * 10 + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    if (whole) {
      while (i < text.size() && text[i] == ' ') ++i;
      if (i != text.size()) return std::nullopt;
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> Bytes;
  std::size_t At;
};

// Where the signature line (" 1  *LYNX ...") starts, if there is one: the
// first line with "LYNX" that starts with a number and is followed by the
// entry count (the BASIC stub may say "LYNX" too).
std::optional<std::size_t> SignatureLine(std::span<const std::uint8_t> bytes) {
  const auto window = bytes.first(std::min(bytes.size(), SignatureWindow));
  static constexpr std::uint8_t Lynx[] = {'L', 'Y', 'N', 'X'};
  for (auto found = window.begin();; ++found) {
    found = std::search(found, window.end(), std::begin(Lynx), std::end(Lynx));
    if (found == window.end()) return std::nullopt;
    // Back to the line's start: after a CR, or after the zero bytes that end the stub.
    auto start = found;
    while (start != window.begin() && *(start - 1) != Cr && *(start - 1) != 0) --start;
    const auto at = static_cast<std::size_t>(start - window.begin());
    tLines lines(bytes, at);
    const auto signature = lines.Next();
    if (signature && tLines::NumberAtStart(*signature, false) && lines.Number()) return at;
  }
}

std::string_view TypeOf(std::span<const std::uint8_t> letter) {
  return letter.size() == 1 ? CbmFileTypeOfLetter(static_cast<char>(letter[0])) : UnknownFileType;
}

}  // namespace

bool LooksLikeLynx(std::span<const std::uint8_t> bytes) { return SignatureLine(bytes).has_value(); }

std::string ReadLynx(std::span<const std::uint8_t> archive, const tEachProgram& each) {
  const auto start = SignatureLine(archive);
  if (!start) return "no Lynx signature (LYNX)";
  tLines lines(archive, *start);
  const auto signature = lines.Next();
  const auto directoryBlocks = signature ? tLines::NumberAtStart(*signature, false) : std::nullopt;
  const auto count = lines.Number();
  if (!directoryBlocks || !count) return "Lynx directory header cut short or unreadable";
  std::uint64_t data = *directoryBlocks * BlockSize;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto name = lines.Next();
    const auto blocks = lines.Number();
    const auto type = lines.Next();
    if (!name || !blocks || !type) {
      return "Lynx directory cut short after " + std::to_string(i) + " of " + std::to_string(*count) + " entries";
    }
    const std::string_view typeName = TypeOf(*type);
    if (typeName == "REL" && !lines.Number()) return "Lynx directory cut short at a REL record size";
    const auto lastBytes = lines.Number();
    if (!lastBytes) return "Lynx directory cut short after " + std::to_string(i) + " of " + std::to_string(*count) + " entries";
    tFoundProgram program{PetsciiName(name->first(std::min<std::size_t>(name->size(), 16))), std::string(typeName), {}, {}};
    // The last-block count is the bytes used in the last block plus one.
    const std::uint64_t size =
        *blocks == 0 ? 0 : (*blocks - 1) * BlockSize + (*lastBytes > 0 ? *lastBytes - 1 : 0);
    if (data > archive.size() || size > archive.size() - data) {
      program.Error = "data (" + std::to_string(size) + " bytes at offset " + std::to_string(data) +
                      ") lies past the end of the archive (" + std::to_string(archive.size()) + " bytes)";
      if (data < archive.size()) program.Bytes.assign(archive.begin() + static_cast<std::ptrdiff_t>(data), archive.end());
      each(std::move(program));
      return {};  // the entries after it cannot lie inside either
    }
    const auto bytes = archive.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(size));
    program.Bytes.assign(bytes.begin(), bytes.end());
    each(std::move(program));
    data += *blocks * BlockSize;
  }
  return {};
}

}  // namespace engine
