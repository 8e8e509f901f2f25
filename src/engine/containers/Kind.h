// The kinds of file that kavrocheck reads: plain program files, the C64
// containers that hold programs, and archives. The kind of a named file
// comes from its extension; bytes without a telling name are told by their
// content (KindFromContent here, archives by libarchive).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/containers/Program.h"
#include "engine/model/FileKind.h"

namespace engine {

// Gives each program of a container to each; returns what is wrong with
// the container itself, or "". name: the file's name, for the PC64 file
// type; may be empty.
using tContainerReader = std::string (*)(std::span<const std::uint8_t> bytes, std::string_view name,
                                         const tEachProgram& each);

// One row of the kind table.
struct tKindInfo {
  tKind Kind;
  tKindClass Class;
  std::string_view Name;                      // as the reports name it: "prg", "p00", "d64", ...
  std::array<std::string_view, 4> Extensions;  // lowercase, '#' for a digit; unused ones empty (Zip-Code: by name)
  tContainerReader Read;                      // containers only
  // How kavrocheck's help lists it: kinds of one group together.
  std::string_view Group;       // "disk images"
  std::string_view Compound;    // names beside Extensions that also mean it: ".tar.gz"
  std::string_view Shown;       // what the help says after its extensions: "(GCR tracks)"
};

// The kind table, in tKind's order.
std::span<const tKindInfo> AllKinds();

tKindClass ClassOf(tKind kind);
inline bool IsArchive(tKind kind) { return ClassOf(kind) == tKindClass::Archive; }

std::string_view KindName(tKind kind);

// The kind that a file name's extension fixes (case-insensitive), or none
// for an extension that names no kind; ".prg" is Prg, ".tar.gz" and
// ".tgz" are Tar (a folder), a bare ".gz" is Gz (one compressed file).
// A name "1!NAME" .. "5!NAME" is a part of a Zip-Code set, whatever its
// extension.
std::optional<tKind> KindFromExtension(std::string_view name);

// For PC64 files: the CBM file type that the extension's letter gives
// (".p00" PRG, ".s00" SEQ, ".u00" USR, ".r00" REL).
std::string_view Pc64TypeFromExtension(std::string_view name);

// The name of the one file inside a bare compressed file: the outer name
// without its ".gz", ".bz2" or ".xz".
std::string CompressedFileName(std::string_view outerName);

// The C64 kind of bytes that came without a name: by their magic, or by
// their size for disk images; Prg when nothing fits.
tKind KindFromContent(std::span<const std::uint8_t> bytes);
// The same, from the first bytes of a file of this size: the first
// ContentWindow bytes are enough to tell.
tKind KindFromStart(std::span<const std::uint8_t> bytes, std::uint64_t size);
inline constexpr std::size_t ContentWindow = 1024;

}  // namespace engine
