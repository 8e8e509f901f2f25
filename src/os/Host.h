// What kavrocheck needs from the operating system: folders listed, files
// and standard input read forward, standard output and standard error,
// and how many processors the process may use. Each platform implements it
// in its own folder; tests stand in a fake to produce every failure. Every
// operation that can fail gives 0 or the platform's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/Input.h"

namespace os {

enum class tPathType : std::uint8_t {
  Folder,
  RegularFile,
  Other,            // FIFO, socket: read as a stream
  CharacterDevice,  // not a file: never opened
  BlockDevice,
  LinkToFolder,     // a symbolic link to a folder, never followed in a walk
};

struct tFolderEntry {
  std::string Name;
  tPathType Type;  // of what a symbolic link points to, except LinkToFolder
  int Error = 0;   // set: what the entry is could not be learned
};

// A folder opened once to save files in: each file is made in that
// folder, whatever its path comes to name during the run.
class tSaveFolder {
 public:
  virtual ~tSaveFolder() = default;
  // A new file of that plain name (no separators) written whole: EEXIST
  // when the name is taken, which is never replaced, and nothing left of
  // a file that could not be written whole.
  virtual int WriteNewFile(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
};

class tHost : public tInputs {
 public:
  virtual ~tHost() = default;

  // What the path is, following symbolic links.
  virtual int TypeOf(const std::string& path, tPathType& type) = 0;
  // The entries of a folder, without "." and "..", in any order.
  virtual int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) = 0;

  // Writes all of text or fails.
  virtual int WriteOutput(std::string_view text) = 0;
  // Closes standard output after the last write: what the system tells
  // only then (a file system that writes on close) is its error.
  virtual int CloseOutput() = 0;
  virtual void WriteError(std::string_view text) = 0;
  virtual bool ErrorIsTerminal() = 0;
  virtual bool OutputIsTerminal() = 0;
  // For saving what the user asked to be saved, the only files written:
  // the folder made unless it is there and opened once, never through a
  // symbolic link in its place (ELOOP); ENOTDIR when something else is
  // there.
  virtual int OpenSaveFolder(const std::string& path, std::unique_ptr<tSaveFolder>& folder) = 0;
  // Gives the system back what was freed and is still held for the
  // process: rows made on one thread and freed on another stay in the
  // first one's part of the heap otherwise.
  virtual void ReturnFreedMemory() = 0;
  // An environment variable's value; none when it is not set.
  virtual std::optional<std::string> Environment(const char* name) = 0;
  // The processors this process may run on (its affinity), at least 1.
  virtual unsigned AvailableProcessors() = 0;
};

}  // namespace os
