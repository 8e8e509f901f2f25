// A file of the operating system, by its descriptor: read forward, at
// offsets (from several threads at once), or moved in. Declared once for
// every system; SystemFile.cpp holds what is the same everywhere,
// posix/PosixFiles.cpp and windows/WindowsFiles.cpp the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/Input.h"

namespace os {

class tSystemFile final : public tInputFile {
 public:
  // size: the size of a regular file, else 0. owned: closed at the end.
  tSystemFile(int fd, std::uint64_t size, bool owned, tOpenedType type = tOpenedType::RegularFile)
      : Fd(fd), FileSize(size), Owned(owned), Opened(type) {}
  ~tSystemFile() override;
  tSystemFile(const tSystemFile&) = delete;
  tSystemFile& operator=(const tSystemFile&) = delete;

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override;
  tOpenedType Type() const override { return Opened; }
  std::uint64_t Size() const override { return FileSize; }
  bool Seekable() const override { return FileSize > 0; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override;

  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) const;
  // The file's size now, and where the descriptor's read position is.
  int CurrentSize(std::uint64_t& size) const;
  int Position(std::uint64_t& position) const;
  // Closes an owned file and says whether that failed; it is not closed
  // again.
  int Close();
  // From now on a read that delivers less than asked and so reaches the
  // size the regular file had when it was opened is its end: the read that
  // would deliver nothing is spared. For files read front to back once; a
  // file that grows meanwhile delivers a full read and is read on.
  void EndAtOpenedSize() { EndAtSize = Opened == tOpenedType::RegularFile && FileSize > 0; }

 private:
  int Fd;
  std::uint64_t FileSize;
  bool Owned;
  tOpenedType Opened;
  // The system's own read and move of the descriptor, which Read and Seek
  // keep count of.
  int ReadSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered);
  int MoveTo(std::int64_t offset, int whence, std::int64_t& position);

  bool EndAtSize = false;
  bool EndSeen = false;     // a short read reached the size
  std::uint64_t Offset = 0;  // where Read goes on, while EndAtSize holds
};

}  // namespace os
