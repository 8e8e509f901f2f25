// The kinds of file that kavrocheck reads, as its reports name them; what
// each kind is and how it is read is the kind table's
// (engine/containers/Kind.h).
#pragma once

#include <cstdint>

namespace engine {

enum class tKind : std::uint8_t {
  Prg, P00, D64, D71, D81, T64, Lnx, Crt,  // C64 files and containers
  G64, X64, Tap, C2n, ZipCode,             // disk and tape kinds read through a D64 or as tapes
  Zip, SevenZip, Lha, Tar, Gz, Bz2, Xz,    // archives, read through libarchive
};

enum class tKindClass : std::uint8_t {
  Program,    // scanned as it is
  Container,  // a C64 container, read whole by its reader
  Archive,    // read through libarchive
};

}  // namespace engine
