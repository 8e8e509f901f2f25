/*
 * Works out what kind a file is and sends its bytes to the reader for that kind. One constant
 * table drives both steps: lookups by name scan its extension patterns, lookups by kind index it
 * directly, so the rows must stand in enum order. Small adapters give readers with different
 * parameters the one signature the table stores. The kind comes from the name, or from the first
 * bytes and the file's size, and ReadContainer then takes it to pick the reader. Nothing is
 * remembered between calls.
 */
#include "engine/containers/Kind.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/containers/Bytes.h"
#include "engine/containers/Cartridge.h"
#include "engine/containers/CbmFileType.h"
#include "engine/containers/Containers.h"
#include "engine/containers/DiskImage.h"
#include "engine/containers/Lynx.h"
#include "engine/containers/Pc64.h"
#include "engine/containers/C2n.h"
#include "engine/containers/G64.h"
#include "engine/containers/Tap.h"
#include "engine/containers/TapeImage.h"
#include "engine/containers/X64.h"
#include "engine/containers/ZipCode.h"

namespace engine {

namespace {

// Cuts at either separator, so Windows and Unix paths both work. The result is a view into name
// and lives no longer than its characters.
std::string_view BaseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values, which a plain char can hold for bytes from 0x80 up,
  // hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Takes only what follows the last dot: "GAME.TAR.GZ" gives "gz". A dot that starts the base name
// begins no extension, so ".prg" gives an empty string.
std::string LowerExtension(std::string_view name) {
  const std::string_view base = BaseName(name);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Lower(base.substr(dot + 1));
}

bool EndsWith(const std::string& text, std::string_view end) {
  // The size must be strictly greater, so something has to stand before the ending: a file named
  // just ".tar.gz" does not match ".tar.gz".
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An extension pattern of the kind table: '#' stands for any digit.
bool Matches(std::string_view pattern, const std::string& extension) {
  // Equal lengths keep the index below valid for both strings, and make "p##" accept "p00" but
  // neither "p1" nor "p001".
  if (pattern.size() != extension.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(extension[i])) != 0;
    if (pattern[i] == '#' ? !digit : pattern[i] != extension[i]) return false;
  }
  return true;
}

std::string ReadAsPc64(std::span<const std::uint8_t> bytes, std::string_view name, const tEachProgram& each) {
  return ReadPc64(bytes, name.empty() ? "PRG" : Pc64TypeFromExtension(name), each);
}
// The kind is a template argument because the table holds plain function pointers, which cannot
// carry a value of their own.
template <tKind Kind>
std::string ReadAsDisk(std::span<const std::uint8_t> bytes, std::string_view, const tEachProgram& each) {
  return ReadDiskImage(Kind, bytes, each);
}
template <std::string (*Read)(std::span<const std::uint8_t>, const tEachProgram&)>
std::string ReadWithoutName(std::span<const std::uint8_t> bytes, std::string_view, const tEachProgram& each) {
  return Read(bytes, each);
}

using enum tKindClass;

// Every kind kavrocheck reads: what it is, the name the reports give it,
// the extensions that name it (lowercase; '#' is a digit), for a C64
// container its reader, and how kavrocheck's help lists it. A ".tar.gz",
// ".tar.bz2" or ".tar.xz" is a Tar.
constexpr tKindInfo Kinds[] = {
    // kind, class, name, extensions, reader; the help's group, other names, what it adds
    {tKind::Prg, Program, "prg", {"prg"}, nullptr, "program files", "", ""},
    {tKind::P00, Container, "p00", {"p##", "s##", "u##", "r##"}, ReadAsPc64, "PC64 files", "", ""},
    {tKind::D64, Container, "d64", {"d64"}, ReadAsDisk<tKind::D64>, "disk images", "", ""},
    {tKind::D71, Container, "d71", {"d71"}, ReadAsDisk<tKind::D71>, "disk images", "", ""},
    {tKind::D81, Container, "d81", {"d81"}, ReadAsDisk<tKind::D81>, "disk images", "", ""},
    {tKind::T64, Container, "t64", {"t64"}, ReadWithoutName<ReadTapeImage>, "tape images", "", ""},
    {tKind::Lnx, Container, "lnx", {"lnx"}, ReadWithoutName<ReadLynx>, "Lynx archives", "", ""},
    {tKind::Crt, Container, "crt", {"crt"}, ReadWithoutName<ReadCartridge>, "cartridges", "", ""},
    {tKind::G64, Container, "g64", {"g64"}, ReadWithoutName<ReadG64>, "disk images", "", "(GCR tracks)"},
    {tKind::X64, Container, "x64", {"x64"}, ReadWithoutName<ReadX64>, "disk images", "", ""},
    {tKind::Tap, Container, "tap", {"tap"}, ReadWithoutName<ReadTap>, "tape images", "", "(pulses)"},
    {tKind::C2n, Container, "c2n", {"c2n"}, ReadWithoutName<ReadC2n>, "tape images", "", ""},
    // Its parts' bytes, as one set.
    {tKind::ZipCode, Container, "zipcode", {}, ReadWithoutName<ReadZipCode>, "disk images", "",
     "Zip-Code sets 1!NAME .. 4!NAME (read together)"},
    {tKind::Zip, Archive, "zip", {"zip"}, nullptr, "zip", "", ""},
    {tKind::SevenZip, Archive, "7z", {"7z"}, nullptr, "7z", "", ""},
    {tKind::Lha, Archive, "lha", {"lha", "lzh"}, nullptr, "LHA", "", ""},
    {tKind::Tar, Archive, "tar", {"tar", "tgz", "tbz2", "txz"}, nullptr, "tar", ".tar.gz .tar.bz2 .tar.xz", ""},
    {tKind::Gz, Archive, "gz", {"gz"}, nullptr, "single files compressed with gzip", "", ""},
    {tKind::Bz2, Archive, "bz2", {"bz2"}, nullptr, "bzip2", "", ""},
    {tKind::Xz, Archive, "xz", {"xz"}, nullptr, "xz", "", ""},
};

// Uses the kind as an index with no range check, so every kind passed in needs a row in Kinds.
const tKindInfo& InfoOf(tKind kind) { return Kinds[static_cast<std::size_t>(kind)]; }

constexpr bool KindsInEnumOrder() {
  for (std::size_t i = 0; i < std::size(Kinds); ++i) {
    if (static_cast<std::size_t>(Kinds[i].Kind) != i) return false;
  }
  return true;
}
// Checked at build time: a row inserted or moved out of enum order stops the build instead of
// giving one kind another's name and reader.
static_assert(KindsInEnumOrder(), "Kinds is indexed by tKind");

std::optional<tKind> ExtensionKind(std::string_view name) {
  const std::string extension = LowerExtension(name);
  if (extension.empty()) return std::nullopt;
  for (const tKindInfo& info : Kinds) {
    for (const std::string_view pattern : info.Extensions) {
      if (pattern.empty() || !Matches(pattern, extension)) continue;
      // LowerExtension sees just "gz" in "a.tar.gz", so the part before it is looked at here.
      // "a.tgz" needs no such step, as "tgz" is in Tar's own row. The row's Compound text plays no
      // part in this lookup.
      if (info.Kind == tKind::Gz || info.Kind == tKind::Bz2 || info.Kind == tKind::Xz) {
        if (EndsWith(Lower(BaseName(name)), ".tar." + extension)) return tKind::Tar;
      }
      return info.Kind;
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const tKindInfo> AllKinds() { return Kinds; }

std::string_view KindName(tKind kind) { return InfoOf(kind).Name; }

tKindClass ClassOf(tKind kind) { return InfoOf(kind).Class; }

std::optional<tKind> KindFromExtension(std::string_view name) {
  const std::optional<tKind> kind = ExtensionKind(name);
  // "1!GAME.PRG" is a program; "1!GAME", and "1!GAME.ZC", a part of a set.
  if (!kind && ZipCodePart(name)) return tKind::ZipCode;
  return kind;
}


std::string ReadContainer(tKind kind, std::span<const std::uint8_t> bytes, std::string_view name,
                          const tEachProgram& each) {
  // The reader's own result, a problem or "", goes straight back to the caller. Rows with a null
  // reader fall through, and their bytes are copied unchanged into one unnamed program.
  if (const tContainerReader read = InfoOf(kind).Read) return read(bytes, name, each);
  // A program, and archives, which are not read here.
  each({"", "PRG", {bytes.begin(), bytes.end()}, {}});
  return {};
}

std::string CompressedFileName(std::string_view outerName) {
  const std::string_view base = BaseName(outerName);
  const std::string extension = LowerExtension(base);
  // The lowercase extension serves for the comparison and the length, while the cut is made in the
  // original text, so case survives: "Game.PRG.GZ" has 11 characters, less 2 and the dot leaves
  // "Game.PRG". An extension implies a character before its dot, so the length stays above zero.
  if (extension == "gz" || extension == "bz2" || extension == "xz") return std::string(base.substr(0, base.size() - extension.size() - 1));
  return std::string(base);
}

std::string_view Pc64TypeFromExtension(std::string_view name) {
  // PC64 names no DEL files: only P, S, U and R give a type.
  const char letter = LowerExtension(name).c_str()[0];
  const std::string_view type = CbmFileTypeOfLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  // The 'd' test comes first, so a name such as "x.d64" gives PRG whatever type the letter lookup
  // returns.
  return letter == 'd' || type == UnknownFileType ? "PRG" : type;
}

tKind KindFromContent(std::span<const std::uint8_t> bytes) { return KindFromStart(bytes, bytes.size()); }

// Tests run from exact signatures at offset 0 to looser evidence, and the first match wins. size
// is the whole file's length, since bytes may be only its beginning.
tKind KindFromStart(std::span<const std::uint8_t> bytes, std::uint64_t size) {
  // The length is spelled out because the signature ends in a zero byte, which a view made from
  // the bare literal would drop.
  if (bytes::StartsWith(bytes, std::string_view("C64File\0", 8))) return tKind::P00;
  if (bytes::StartsWith(bytes, "C64 CARTRIDGE")) return tKind::Crt;
  if (bytes::StartsWith(bytes, "GCR-1541")) return tKind::G64;
  // The literal is split because "A" is a hex digit and would otherwise be read as part of the
  // \x15 escape.
  if (bytes::StartsWith(bytes, std::string_view("C\x15" "A\x64", 4))) return tKind::X64;
  // Must stay ahead of the T64 test: this signature also starts with "C64" and contains "tape"
  // once lowercased.
  if (bytes::StartsWith(bytes, "C64-TAPE-RAW")) return tKind::Tap;
  // The minimum size also keeps the 32-byte copy below inside the buffer.
  if (bytes::StartsWith(bytes, "C64") && bytes.size() >= 64) {
    // "C64 tape image file", "C64S tape file", ...
    std::string magic(bytes.begin(), bytes.begin() + 32);
    for (char& c : magic) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (magic.find("tape") != std::string::npos) return tKind::T64;
  }
  // Looks for its mark across the first 1024 bytes rather than at a fixed place, so it follows the
  // fixed signatures. It precedes the size test so that an archive as long as a disk image is
  // still taken as Lynx.
  if (LooksLikeLynx(bytes)) return tKind::Lnx;
  if (const auto disk = DiskKindFromSize(size)) return *disk;
  return tKind::Prg;
}

}  // namespace engine
