// What kavroscan needs from the operating system, and nothing more: one
// input file, read forward or, for a large regular file, at offsets from
// several threads; the processors it may use; standard output, and whether
// that output is a terminal. Each platform implements it in its own
// folder; tests stand in a fake to produce every failure. Every operation
// that can fail gives 0 or the platform's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace os {

enum class tInputKind : std::uint8_t {
  RegularFile,  // has a size: the end is where the read position reaches it
  Stream,       // pipe, FIFO, terminal, device: the end is where a read gives nothing
};

class tPlatform {
 public:
  virtual ~tPlatform() = default;

  // Opens an existing file for reading only, at its first byte, without
  // reading, creating or changing anything and without taking a lock.
  // A directory is refused.
  virtual int OpenForReading(std::string_view name, tInputKind& kind) = 0;
  // Regular files only: the file's size when it was opened.
  virtual std::uint64_t SizeAtOpen() const = 0;
  // Regular files only: the file's current size less the read position
  // (0 when the position has reached or passed the size).
  virtual int QueryRemaining(std::uint64_t& remaining) = 0;
  // The same for a position that positional reads have reached.
  virtual int QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) = 0;
  // Reads up to capacity bytes at the read position; delivered is 0 at the
  // end of a stream.
  virtual int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) = 0;
  // Regular files only: reads up to capacity bytes at offset, leaving the
  // read position alone; may be called from several threads at once.
  virtual int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) = 0;
  virtual int CloseInput() = 0;

  // The processors this process may run on (its affinity), at least 1.
  virtual unsigned AvailableProcessors() = 0;

  virtual bool OutputIsTerminal() = 0;
  // Writes to standard output unchanged; may write fewer than size bytes.
  virtual int WriteOutput(const char* data, std::size_t size, std::size_t& written) = 0;
};

}  // namespace os
