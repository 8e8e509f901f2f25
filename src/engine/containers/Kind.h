// The kinds of file that kavrocheck reads: plain program files and the C64
// containers that hold programs. The kind of a named file comes from its
// extension; only standard input, which has no name, is told by content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavrocheck {

enum class tKind : std::uint8_t {
  Prg, P00, D64, D71, D81, T64, Lnx, Crt,  // C64 files and containers
  Zip, SevenZip, Lha, Tar, Gz, Bz2, Xz,    // archives, read through libarchive
};

constexpr bool IsArchive(tKind kind) { return kind >= tKind::Zip; }

// "prg", "p00", "d64", ...: the kind as the reports name it.
std::string_view KindName(tKind kind);

// The kind that a file name's extension fixes (case-insensitive), or none
// for an extension that names no kind; ".prg" is Prg, ".tar.gz" and
// ".tgz" are Tar (a folder), a bare ".gz" is Gz (one compressed file).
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

}  // namespace kavrocheck
