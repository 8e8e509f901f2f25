// kavroscan's input, the same on every system: everything but opening,
// the remaining size from the descriptor's position (posix/, windows/) and
// writing.
#include "os/System.h"

namespace os {

int tSystemPlatform::QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) {
  std::uint64_t size = 0;
  if (const int error = Input->CurrentSize(size); error != 0) return error;
  remaining = size > position ? size - position : 0;
  return 0;
}

int tSystemPlatform::ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  if (const int error = Input->Read(buffer, capacity, delivered); error != 0) return error;
  Position += delivered;
  return 0;
}

int tSystemPlatform::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) {
  return Input->ReadAt(offset, buffer, capacity, delivered);
}

int tSystemPlatform::CloseInput() {
  const int error = Input->Close();
  Input.reset();
  return error;
}

unsigned tSystemPlatform::AvailableProcessors() { return ProcessorsOfThisProcess(); }

}  // namespace os
