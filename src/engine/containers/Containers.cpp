/*
 * Picks the reader for a container's kind and passes its result through; a kind without a reader
 * here is handed on whole as one unnamed program.
 */
#include "engine/containers/Containers.h"

#include "engine/containers/Cartridge.h"
#include "engine/containers/DiskImage.h"
#include "engine/containers/Lynx.h"
#include "engine/containers/Pc64.h"
#include "engine/containers/TapeImage.h"

namespace kavrocheck {

std::string ReadContainer(tKind kind, std::span<const std::uint8_t> bytes, std::string_view name,
                          const tEachProgram& each) {
  switch (kind) {
    // The type comes from the file name's extension, so without a name it is taken to be PRG.
    case tKind::P00: return ReadPc64(bytes, name.empty() ? "PRG" : Pc64TypeFromExtension(name), each);
    case tKind::D64:
    case tKind::D71:
    case tKind::D81: return ReadDiskImage(kind, bytes, each);
    case tKind::T64: return ReadTapeImage(bytes, each);
    case tKind::Lnx: return ReadLynx(bytes, each);
    case tKind::Crt: return ReadCartridge(bytes, each);
    case tKind::Prg:
    default: break;  // archives are not read here
  }
  each({"", "PRG", {bytes.begin(), bytes.end()}, {}});
  return {};
}

}  // namespace kavrocheck
