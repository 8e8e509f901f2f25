// The archive interface of a build without libarchive: no archive is ever
// recognised, and one named as such is refused with a clear message.
#include "engine/archives/Archive.h"

namespace engine {

using os::tInputFile;

std::unique_ptr<tArchive> tArchive::Open(tInputFile&, std::optional<tKind>, std::string& error) {
  error = "archives are not supported in this build";
  return nullptr;
}

std::optional<tKind> tArchive::Detect(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace engine
