// The bytes inflated from one file named or walked, at every depth of the
// archives inside it: a zip of gzipped files is measured as one bomb, and
// the bytes of entries that overlap in a zip count each time they come out.
#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

inline constexpr std::uint64_t BombRatio = 100;
inline constexpr std::uint64_t BombFloor = std::uint64_t{1} << 30;

class tInflation {
 public:
  // fileSize: the outer file's size, 0 when it is a stream.
  explicit tInflation(std::uint64_t fileSize) : FileSize(fileSize) {}

  // Counts bytes produced; read: the bytes taken so far from the outer
  // file by the outermost archive, which is all that a stream tells of its
  // size (a stream is read once). A file's own size is what it holds: an
  // archive that seeks back to read overlapping entries again reads more
  // than that, and must not raise its own limit so. Whether the file as a
  // whole now unpacks to more than the limits.
  bool Add(std::uint64_t bytes, std::uint64_t read) {
    Produced += bytes;
    Seen = std::max(Seen, read);
    const std::uint64_t size = std::max(FileSize > 0 ? FileSize : Seen, std::uint64_t{1});
    if (Produced > BombFloor && Produced / BombRatio >= size) Exceeded = true;
    return Exceeded;
  }
  bool IsExceeded() const { return Exceeded; }

 private:
  std::uint64_t FileSize;
  std::uint64_t Produced = 0;
  std::uint64_t Seen = 0;
  bool Exceeded = false;
};

}  // namespace engine
