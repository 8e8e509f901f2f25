// Bytes already read, handed on as a file: whole in memory (and so
// seekable, as 7z needs), or as the first part of a file whose rest is
// still to be read.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "os/Input.h"

namespace engine {

using os::tInputFile;

// Walks a view of bytes it does not own, so the buffer must outlive the file object.
class tMemoryFile final : public tInputFile {
 public:
  explicit tMemoryFile(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}
  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    // Position never passes the end, so the subtraction cannot wrap; at the end this delivers 0,
    // which readers take as end of file.
    delivered = std::min(capacity, Bytes.size() - Position);
    // An empty span may have a null pointer, which memcpy must not be given.
    if (delivered > 0) std::memcpy(buffer, Bytes.data() + Position, delivered);
    Position += delivered;
    return 0;
  }
  std::uint64_t Size() const override { return Bytes.size(); }
  bool Seekable() const override { return true; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override {
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(Position)
                                                                          : static_cast<std::int64_t>(Bytes.size());
    // With 10 bytes and Position 4, SEEK_CUR by -5 is refused and Position stays; by 6 it lands on
    // 10, the end, which is allowed.
    if (offset < -base || base + offset > static_cast<std::int64_t>(Bytes.size())) return EINVAL;
    Position = static_cast<std::size_t>(base + offset);
    position = base + offset;
    return 0;
  }

 private:
  std::span<const std::uint8_t> Bytes;
  std::size_t Position = 0;
};

// Replays the prefix, then reads on from rest, which must already stand just past those bytes.
class tPrefixedFile final : public tInputFile {
 public:
  tPrefixedFile(std::span<const std::uint8_t> prefix, tInputFile& rest) : Prefix(prefix), Rest(rest) {}
  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    if (Position < Prefix.size()) {
      // A read stops at the join: 10 bytes left and room for 64 deliver 10.
      delivered = std::min(capacity, Prefix.size() - Position);
      std::memcpy(buffer, Prefix.data() + Position, delivered);
      Position += delivered;
      return 0;
    }
    return Rest.Read(buffer, capacity, delivered);
  }
  // The prefix came out of rest, so adding its length would count it twice.
  std::uint64_t Size() const override { return Rest.Size(); }
  std::string Describe(int error) const override { return Rest.Describe(error); }

 private:
  std::span<const std::uint8_t> Prefix;
  tInputFile& Rest;
  std::size_t Position = 0;
};

}  // namespace engine
