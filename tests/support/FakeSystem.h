// The operating system in memory, for both programs' tests, failing any
// operation on request so that every failure path can be run: kavroscan's
// one input file, whose reads, size queries and close fail by call number,
// and kavrocheck's file tree, whose folders, files and reads fail by file;
// one standard output for both, and standard error.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "os/Host.h"
#include "os/Platform.h"

namespace os::testing {

struct tFakeNode {
  tPathType Type = tPathType::RegularFile;
  std::vector<std::uint8_t> Bytes;
  int OpenError = 0;
  int ListError = 0;
  int StatError = 0;  // as the listing of its folder reports it
  int ReadError = 0;            // after FailAfter bytes
  std::size_t FailAfter = 0;
  std::size_t ReadPiece = 1000;  // at most this many bytes a read
  std::optional<tOpenedType> OpensAs;  // set: something else took the file's place after the listing
  bool OpenedWithoutBlocking = false;  // how it was last opened
  bool OutOfMemory = false;            // reads throw std::bad_alloc, as an allocation would
};

class tFakeFile final : public tInputFile {
 public:
  explicit tFakeFile(const tFakeNode& node) : Node(node) {}
  tOpenedType Type() const override {
    if (Node.OpensAs) return *Node.OpensAs;
    switch (Node.Type) {
      case tPathType::RegularFile: return tOpenedType::RegularFile;
      case tPathType::CharacterDevice: return tOpenedType::CharacterDevice;
      case tPathType::BlockDevice: return tOpenedType::BlockDevice;
      default: return tOpenedType::Stream;
    }
  }
  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    if (Node.OutOfMemory) throw std::bad_alloc();
    if (Node.ReadError != 0 && Position >= Node.FailAfter) return Node.ReadError;
    if (Position >= Node.Bytes.size()) {
      delivered = 0;
      return 0;
    }
    std::size_t end = std::min(Node.Bytes.size(), Position + std::min(capacity, Node.ReadPiece));
    if (Node.ReadError != 0) end = std::min(end, Node.FailAfter);
    delivered = end - Position;
    std::memcpy(buffer, Node.Bytes.data() + Position, delivered);
    Position = end;
    return 0;
  }
  std::uint64_t Size() const override { return Node.Type == tPathType::RegularFile ? Node.Bytes.size() : 0; }
  bool Seekable() const override { return Node.Type == tPathType::RegularFile; }
  int Seek(std::int64_t offset, int whence, std::int64_t& position) override {
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(Position)
                                                                          : static_cast<std::int64_t>(Node.Bytes.size());
    if (base + offset < 0) return EINVAL;
    Position = static_cast<std::size_t>(base + offset);
    position = base + offset;
    return 0;
  }

 private:
  const tFakeNode& Node;
  std::size_t Position = 0;
};

class tFakeSystem;

// Saves where the folder's path led when it was opened.
class tFakeSaveFolder final : public tSaveFolder {
 public:
  tFakeSaveFolder(tFakeSystem& system, std::string path) : System(system), Path(std::move(path)) {}
  int WriteNewFile(const std::string& name, std::span<const std::uint8_t> bytes) override;

 private:
  tFakeSystem& System;
  std::string Path;
};

class tFakeSystem : public tPlatform, public tHost {
 public:
  // Both programs.
  std::string Output;  // standard output
  unsigned Processors = 1;
  unsigned AvailableProcessors() override { return Processors; }

  // kavroscan's input and output.
  // The one file that exists, and how it behaves.
  std::string FileName = "game.prg";
  std::vector<std::uint8_t> File;
  tInputKind Kind = tInputKind::RegularFile;
  int OpenError = 0;  // refuses the open with this error
  // Sizes that successive reads deliver at most, cycling; empty: all asked.
  std::vector<std::size_t> ReadSizes;
  // Fails the n-th call (from 0) of an operation with the given error.
  std::optional<int> FailEndTestCall;
  std::optional<int> FailReadCall;
  std::optional<int> ReadNothingCall;  // delivers nothing although bytes are left
  int FailureError = EIO;
  int CloseError = 0;
  // Appended to the file by the size query of this number (from 0): a file
  // that grows while it is read.
  std::optional<int> GrowAtEndTest;
  std::vector<std::uint8_t> Growth;

  // Standard output: a terminal or not, and failures of kavroscan's writes.
  bool Terminal = false;
  // Takes this many bytes in all, then fails writes with WriteFailure: every
  // later write too, unless FailOneWriteOnly.
  std::optional<std::size_t> WriteLimit;
  int WriteFailure = ENOSPC;
  bool FailOneWriteOnly = false;

  // What happened.
  int Opens = 0, EndTests = 0, Reads = 0, Closes = 0, Writes = 0;
  bool InputOpen = false;

  int OpenForReading(std::string_view name, tInputKind& kind) override {
    ++Opens;
    if (OpenError != 0) return OpenError;
    if (name != FileName) return ENOENT;
    kind = Kind;
    InputOpen = true;
    Position = 0;
    return 0;
  }

  std::uint64_t SizeAtOpen() const override { return Kind == tInputKind::RegularFile ? File.size() : 0; }

  int QueryRemaining(std::uint64_t& remaining) override { return QueryRemainingFrom(Position, remaining); }

  int QueryRemainingFrom(std::uint64_t position, std::uint64_t& remaining) override {
    const int call = EndTests++;
    if (GrowAtEndTest && *GrowAtEndTest == call) {
      std::lock_guard lock(*ReadAtMutex);
      File.insert(File.end(), Growth.begin(), Growth.end());
    }
    if (FailEndTestCall && *FailEndTestCall == call) return FailureError;
    remaining = File.size() > position ? File.size() - position : 0;
    return 0;
  }

  // A positional read is the read that the sequential path makes at that
  // offset, with the same number: the reads before it are replayed (their
  // sizes as ReadSizes gives them) to find it, so that one failure set up
  // by number fails the same read on either path. An offset no sequential
  // read starts at delivers what the file has.
  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    std::lock_guard lock(*ReadAtMutex);  // positional reads come from several threads
    ++Reads;
    std::uint64_t at = 0;
    int call = 0;
    while (at < offset && at < File.size()) {
      std::size_t take = std::min<std::size_t>(capacity, File.size() - at);
      if (!ReadSizes.empty()) take = std::min(take, ReadSizes[static_cast<std::size_t>(call) % ReadSizes.size()]);
      at += take;
      ++call;
    }
    const bool sequential = at == offset;
    if (sequential && FailReadCall && *FailReadCall == call) return FailureError;
    delivered = 0;
    if (sequential && ReadNothingCall && *ReadNothingCall == call) return 0;
    if (offset >= File.size()) return 0;
    std::size_t take = std::min<std::size_t>(capacity, File.size() - offset);
    if (sequential && !ReadSizes.empty()) take = std::min(take, ReadSizes[static_cast<std::size_t>(call) % ReadSizes.size()]);
    std::copy_n(File.begin() + static_cast<std::ptrdiff_t>(offset), take, buffer);
    delivered = take;
    return 0;
  }

  int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    const int call = SequentialReads++;
    ++Reads;
    if (FailReadCall && *FailReadCall == call) return FailureError;
    delivered = 0;
    if (ReadNothingCall && *ReadNothingCall == call) return 0;
    std::size_t take = std::min(capacity, File.size() - Position);
    if (!ReadSizes.empty()) take = std::min(take, ReadSizes[static_cast<std::size_t>(call) % ReadSizes.size()]);
    std::copy_n(File.begin() + static_cast<std::ptrdiff_t>(Position), take, buffer);
    Position += take;
    delivered = take;
    return 0;
  }

  int CloseInput() override {
    ++Closes;
    InputOpen = false;
    return CloseError;
  }

  bool OutputIsTerminal() override { return Terminal; }

  int WriteOutput(const char* data, std::size_t size, std::size_t& written) override {
    ++Writes;
    std::size_t take = size;
    if (WriteLimit) {
      if (Output.size() >= *WriteLimit) {
        if (FailOneWriteOnly) WriteLimit.reset();
        return WriteFailure;
      }
      take = std::min(size, *WriteLimit - Output.size());
    }
    Output.append(data, take);
    written = take;
    return 0;
  }

  // kavrocheck's file tree and console.
  // Adds a file; its folders come into being with it.
  tFakeNode& Add(const std::string& path, std::vector<std::uint8_t> bytes = {}) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      Nodes[path.substr(0, slash)].Type = tPathType::Folder;
    }
    tFakeNode& node = Nodes[path];
    node.Bytes = std::move(bytes);
    return node;
  }
  tFakeNode& Folder(const std::string& path) {
    tFakeNode& node = Add(path + "/.keep");
    Nodes.erase(path + "/.keep");
    (void)node;
    return Nodes[path];
  }

  int TypeOf(const std::string& path, tPathType& type) override {
    const auto found = Nodes.find(path);
    if (found == Nodes.end()) return ENOENT;
    type = found->second.Type == tPathType::LinkToFolder ? tPathType::Folder : found->second.Type;
    return 0;
  }
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override {
    if (const int error = Nodes.at(path).ListError; error != 0) return error;
    const std::string prefix = path + "/";
    // Reverse order: the walk must sort.
    for (auto it = Nodes.rbegin(); it != Nodes.rend(); ++it) {
      const std::string& name = it->first;
      if (name.rfind(prefix, 0) != 0 || name.find('/', prefix.size()) != std::string::npos) continue;
      entries.push_back({name.substr(prefix.size()), it->second.Type, it->second.StatError});
    }
    return 0;
  }
  int Open(const std::string& path, bool withoutBlocking, std::unique_ptr<tInputFile>& file) override {
    const auto found = Nodes.find(path);
    if (found == Nodes.end()) return ENOENT;
    found->second.OpenedWithoutBlocking = withoutBlocking;
    if (found->second.OpenError != 0) return found->second.OpenError;
    if (found->second.Type == tPathType::Folder) return EISDIR;
    file = std::make_unique<tFakeFile>(found->second);
    return 0;
  }
  std::unique_ptr<tInputFile> StandardInput() override { return std::make_unique<tFakeFile>(Input); }

  int WriteOutput(std::string_view text) override {
    std::lock_guard lock(*OutputMutex);
    if (OutputError != 0 && Output.size() + text.size() > OutputLimit) return OutputError;
    Output += text;
    return 0;
  }
  void WriteError(std::string_view text) override {
    std::lock_guard lock(*OutputMutex);
    Errors += text;
  }
  // Each run closes it once; a test's next run writes again.
  int CloseOutput() override {
    ++OutputCloses;
    return OutputCloseError;
  }
  bool ErrorIsTerminal() override { return false; }
  // The folder as it was opened.
  int OpenSaveFolder(const std::string& path, std::unique_ptr<tSaveFolder>& folder) override {
    if (OpenFolderError != 0) return OpenFolderError;
    const auto found = Nodes.find(path);
    if (found != Nodes.end() && found->second.Type != tPathType::Folder) return ENOTDIR;
    Nodes[path].Type = tPathType::Folder;
    folder = std::make_unique<tFakeSaveFolder>(*this, path);
    return 0;
  }
  // A file saved in an opened folder, by its whole path.
  int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    ++WriteTries;
    if (WriteFileError != 0) return WriteFileError;
    if (Nodes.count(path) != 0) return EEXIST;
    Nodes[path].Bytes.assign(bytes.begin(), bytes.end());
    Written.push_back(path);
    return 0;
  }
  void ReturnFreedMemory() override {}
  std::optional<std::string> Environment(const char* name) override {
    const auto found = Variables.find(name);
    if (found == Variables.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, tFakeNode> Nodes;
  tFakeNode Input = [] {
    tFakeNode input;
    input.Type = tPathType::Other;
    return input;
  }();
  std::string Errors;  // standard error
  std::map<std::string, std::string> Variables;  // the environment
  std::vector<std::string> Written;              // files written, in order
  std::size_t WriteTries = 0;                    // new files asked for, written or not
  int WriteFileError = 0;                        // set: every file written fails so
  int OpenFolderError = 0;
  // kavrocheck's writes of standard output fail with OutputError once
  // Output would exceed OutputLimit.
  int OutputError = 0;
  std::size_t OutputLimit = 0;
  int OutputCloseError = 0;  // what closing standard output gives
  int OutputCloses = 0;

 private:
  std::size_t Position = 0;
  int SequentialReads = 0;
  // Shared, so that a copy of the fake is a fake of its own but the
  // mutexes stay usable.
  std::shared_ptr<std::mutex> ReadAtMutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::mutex> OutputMutex = std::make_shared<std::mutex>();
};

inline int tFakeSaveFolder::WriteNewFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  return System.WriteNewFile(Path + "/" + name, bytes);
}

}  // namespace os::testing

namespace kavroscan::testing {
// kavroscan's tests: one processor unless a test says otherwise.
using tFakePlatform = os::testing::tFakeSystem;
}  // namespace kavroscan::testing

namespace kavrocheck::testing {
using os::testing::tFakeNode;
// kavrocheck's tests: four processors unless a test says otherwise.
struct tFakeHost : os::testing::tFakeSystem {
  tFakeHost() { Processors = 4; }
};
}  // namespace kavrocheck::testing
