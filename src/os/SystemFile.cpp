/*
 * Tracks the read position so that the last, empty read can be spared.
 */
#include "os/SystemFile.h"

namespace os {

int tSystemFile::Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  if (EndSeen) {
    delivered = 0;
    return 0;
  }
  const int error = ReadSome(buffer, capacity, delivered);
  if (error == 0 && EndAtSize) {
    Offset += delivered;
    // With 100 bytes and a capacity of 64, the second read delivers 36 and marks the end.
    EndSeen = delivered < capacity && Offset == FileSize;
  }
  return error;
}

int tSystemFile::Seek(std::int64_t offset, int whence, std::int64_t& position) {
  const int error = MoveTo(offset, whence, position);
  if (error == 0) {
    Offset = static_cast<std::uint64_t>(position);
    // Reading must reach the system again after a move back.
    EndSeen = false;
  }
  return error;
}

}  // namespace os
