// What kavrocheck needs from the operating system: folders listed, files
// and standard input read forward, standard output and standard error,
// and how many processors the process may use. Each platform implements it
// in its own folder; tests stand in a fake to produce every failure. Every
// operation that can fail gives 0 or the platform's error number.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavrocheck {

// The system's message for an error number.
std::string ErrorText(int error);

enum class tPathType : std::uint8_t {
  Folder,
  RegularFile,
  Other,            // FIFO, device, socket: read as a stream
  LinkToFolder,     // a symbolic link to a folder, never followed in a walk
};

struct tFolderEntry {
  std::string Name;
  tPathType Type;  // of what a symbolic link points to, except LinkToFolder
};

class tHostFile {
 public:
  virtual ~tHostFile() = default;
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

class tHost {
 public:
  virtual ~tHost() = default;

  // What the path is, following symbolic links.
  virtual int TypeOf(const std::string& path, tPathType& type) = 0;
  // The entries of a folder, without "." and "..", in any order.
  virtual int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) = 0;
  // Opens for reading only, without changing or locking anything.
  virtual int Open(const std::string& path, std::unique_ptr<tHostFile>& file) = 0;
  virtual std::unique_ptr<tHostFile> StandardInput() = 0;

  // Writes all of text or fails.
  virtual int WriteOutput(std::string_view text) = 0;
  virtual void WriteError(std::string_view text) = 0;
  virtual bool ErrorIsTerminal() = 0;
  // The processors this process may run on (its affinity), at least 1.
  virtual unsigned AvailableProcessors() = 0;
};

}  // namespace kavrocheck
