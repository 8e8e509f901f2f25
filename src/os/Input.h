// Files read forward, as the engine checks them: the one thing the engine
// asks of whatever delivers its bytes (the operating system, the web page,
// an archive entry, memory). Every operation that can fail gives 0 or the
// platform's error number.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace os {

// The system's message for an error number.
inline std::string ErrorText(int error) { return std::generic_category().message(error); }

// What an opened file turned out to be.
enum class tOpenedType : std::uint8_t {
  RegularFile,
  Stream,           // pipe, FIFO, socket, console: read to its end
  CharacterDevice,  // /dev/zero and the like: no end, no file
  BlockDevice,
};

class tInputFile {
 public:
  virtual ~tInputFile() = default;
  virtual tOpenedType Type() const { return tOpenedType::RegularFile; }
  // Up to capacity bytes; delivered is 0 at the end.
  virtual int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) = 0;
  // The size when the file is a regular file, else 0.
  virtual std::uint64_t Size() const = 0;
  // Moves the read position, for archive formats that need it (7z); whence
  // as for lseek. Streams cannot: ESPIPE.
  virtual int Seek(std::int64_t offset, int whence, std::int64_t& position) {
    (void)offset, (void)whence, (void)position;
    return ESPIPE;
  }
  virtual bool Seekable() const { return false; }
  // What a failed Read's error means, as one line.
  virtual std::string Describe(int error) const { return "read error: " + ErrorText(error); }
};

// Where the files to check come from.
class tInputs {
 public:
  // Opens for reading only, without changing or locking anything.
  // withoutBlocking: the open itself never waits (a FIFO that took a
  // file's place would wait for a writer); the file is read as usual.
  virtual int Open(const std::string& path, bool withoutBlocking, std::unique_ptr<tInputFile>& file) = 0;
  virtual std::unique_ptr<tInputFile> StandardInput() = 0;

 protected:
  ~tInputs() = default;
};

}  // namespace os
