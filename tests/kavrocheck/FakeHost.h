// An in-memory file tree standing in for the operating system, with
// failures on request: a folder that cannot be listed, a file that cannot
// be opened or fails after some bytes, an output that fails.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/Host.h"

namespace kavrocheck::testing {
using namespace os;

// The error fields hold errno values, and zero lets the operation succeed. Tests set them on the
// reference that Add returns.
struct tFakeNode {
  tPathType Type = tPathType::RegularFile;
  std::vector<std::uint8_t> Bytes;
  int OpenError = 0;
  int ListError = 0;
  int ReadError = 0;            // after FailAfter bytes
  std::size_t FailAfter = 0;
  std::size_t ReadPiece = 1000;  // at most this many bytes a read
};

class tFakeFile final : public tInputFile {
 public:
  // Only a reference is kept, so the node must outlive the file. Adding other nodes to the map
  // does not move this one.
  explicit tFakeFile(const tFakeNode& node) : Node(node) {}
  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    // This comes before the end check, so a FailAfter equal to the size gives the error and not a
    // normal end. With FailAfter at 0 the first read fails.
    if (Node.ReadError != 0 && Position >= Node.FailAfter) return Node.ReadError;
    if (Position >= Node.Bytes.size()) {
      delivered = 0;
      return 0;
    }
    // With 2500 bytes, a ReadPiece of 1000 and a capacity of 4096, the reads deliver 1000, 1000
    // and 500 bytes, then 0 for the end.
    std::size_t end = std::min(Node.Bytes.size(), Position + std::min(capacity, Node.ReadPiece));
    // Stopping exactly at FailAfter hands over the good bytes first and leaves the error to the
    // next read: with 1500, the reads give 1000, 500, then ReadError.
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
    // The test comes before either position changes, so a refused seek leaves the file where it
    // was. Going past the end is allowed, and the next Read then delivers 0 bytes.
    if (base + offset < 0) return EINVAL;
    Position = static_cast<std::size_t>(base + offset);
    position = base + offset;
    return 0;
  }

 private:
  const tFakeNode& Node;
  std::size_t Position = 0;
};

class tFakeHost final : public tHost {
 public:
  // Adds a file; its folders come into being with it.
  tFakeNode& Add(const std::string& path, std::vector<std::uint8_t> bytes = {}) {
    // Each prefix that ends before a slash becomes a folder: "c/x/a.prg" makes "c" and "c/x".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      Nodes[path.substr(0, slash)].Type = tPathType::Folder;
    }
    tFakeNode& node = Nodes[path];
    node.Bytes = std::move(bytes);
    return node;
  }
  tFakeNode& Folder(const std::string& path) {
    // The placeholder makes Add create the folder and its parents. Erasing it leaves a folder that
    // lists as empty.
    tFakeNode& node = Add(path + "/.keep");
    Nodes.erase(path + "/.keep");
    (void)node;
    return Nodes[path];
  }

  int TypeOf(const std::string& path, tPathType& type) override {
    const auto found = Nodes.find(path);
    if (found == Nodes.end()) return ENOENT;
    // A link to a folder is followed here, while ListFolder reports it as a link, so a caller can
    // tell the two apart.
    type = found->second.Type == tPathType::LinkToFolder ? tPathType::Folder : found->second.Type;
    return 0;
  }
  int ListFolder(const std::string& path, std::vector<tFolderEntry>& entries) override {
    if (const int error = Nodes.at(path).ListError; error != 0) return error;
    const std::string prefix = path + "/";
    // Reverse order: the walk must sort.
    for (auto it = Nodes.rbegin(); it != Nodes.rend(); ++it) {
      const std::string& name = it->first;
      // Only direct children pass: for "c", "c/a.prg" is listed, but "c/d/e.prg" has a further
      // slash and "cx" lacks the prefix.
      if (name.rfind(prefix, 0) != 0 || name.find('/', prefix.size()) != std::string::npos) continue;
      entries.push_back({name.substr(prefix.size()), it->second.Type});
    }
    return 0;
  }
  int Open(const std::string& path, std::unique_ptr<tInputFile>& file) override {
    const auto found = Nodes.find(path);
    if (found == Nodes.end()) return ENOENT;
    if (found->second.OpenError != 0) return found->second.OpenError;
    if (found->second.Type == tPathType::Folder) return EISDIR;
    file = std::make_unique<tFakeFile>(found->second);
    return 0;
  }
  std::unique_ptr<tInputFile> StandardInput() override { return std::make_unique<tFakeFile>(Input); }

  int WriteOutput(std::string_view text) override {
    std::lock_guard lock(Mutex);
    // A text that would cross the limit is refused whole. With a limit of 10 and 8 characters
    // written, 3 more fail, yet 2 more still fit.
    if (OutputError != 0 && Output.size() + text.size() > OutputLimit) return OutputError;
    Output += text;
    return 0;
  }
  void WriteError(std::string_view text) override {
    std::lock_guard lock(Mutex);
    Errors += text;
  }
  bool ErrorIsTerminal() override { return false; }
  unsigned AvailableProcessors() override { return Processors; }

  std::map<std::string, tFakeNode> Nodes;
  // The type Other makes standard input report size 0 and no seeking, even when a test gives it
  // bytes.
  tFakeNode Input{tPathType::Other, {}, 0, 0, 0, 0, 1000};
  std::string Output, Errors;
  int OutputError = 0;
  std::size_t OutputLimit = 0;
  unsigned Processors = 4;

 private:
  std::mutex Mutex;
};

}  // namespace kavrocheck::testing
