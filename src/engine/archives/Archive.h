// Archives read through libarchive: zip, 7z, LHA/LZH, tar, and files
// compressed with gzip, bzip2 or xz. Only this unit knows libarchive; a
// build without it (KAVROCHECK_ARCHIVES off) reads no archive and says so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "os/Input.h"
#include "engine/containers/Kind.h"

namespace engine {

using os::tInputFile;

inline constexpr bool ArchivesSupported =
#if KAVROCHECK_ARCHIVES
    true;
#else
    false;
#endif

struct tArchiveEntry {
  std::string Name;  // the path inside the archive, only ever displayed
  bool IsFile = false;
  bool Encrypted = false;
  std::optional<std::uint64_t> Size;  // as the archive declares it
};

class tArchive {
 public:
  // Reads the archive from source, which must outlive it. A name that says
  // gz, bz2 or xz (not a .tar inside) means one compressed file: its content
  // is then not taken for a tar, whatever it looks like.
  static std::unique_ptr<tArchive> Open(tInputFile& source, std::optional<tKind> named, std::string& error);
  // The archive kind that bytes hold whole or begin with, if any: a bare
  // file without compression is no archive.
  static std::optional<tKind> Detect(std::span<const std::uint8_t> bytes);

  virtual ~tArchive() = default;
  // The archive's kind, once the first header is read: Zip ... Xz.
  virtual tKind Kind() const = 0;
  // A bare compressed file, whose only entry libarchive calls "data".
  virtual bool IsBareCompressedFile() const = 0;
  // The next entry; false at the end, or with error set.
  virtual bool Next(tArchiveEntry& entry, std::string& error) = 0;
  // The current entry's data: delivered 0 at its end; a failure gives
  // nonzero and its message in LastError.
  virtual int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) = 0;
  virtual std::string LastError() const = 0;
  // Bytes taken from the source so far: the archive's own size read.
  virtual std::uint64_t SourceBytes() const = 0;
};

}  // namespace engine
