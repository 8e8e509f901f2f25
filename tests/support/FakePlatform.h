// A platform that holds the input file and standard output in memory and
// fails any operation on request, so that every failure path can be run.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/Platform.h"

namespace kavroscan::testing {
using namespace os;

class tFakePlatform final : public tPlatform {
 public:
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
  unsigned Processors = 1;

  // Standard output.
  std::string Output;
  bool Terminal = false;
  // Takes this many bytes in all, then fails writes with WriteError: every
  // later write too, unless FailOneWriteOnly.
  std::optional<std::size_t> WriteLimit;
  int WriteError = ENOSPC;
  bool FailOneWriteOnly = false;

  // What happened.
  int Opens = 0, EndTests = 0, Reads = 0, Closes = 0, Writes = 0;
  bool Open = false;

  int OpenForReading(std::string_view name, tInputKind& kind) override {
    ++Opens;
    if (OpenError != 0) return OpenError;
    if (name != FileName) return ENOENT;
    kind = Kind;
    Open = true;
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

  unsigned AvailableProcessors() override { return Processors; }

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
    Open = false;
    return CloseError;
  }

  bool OutputIsTerminal() override { return Terminal; }

  int WriteOutput(const char* data, std::size_t size, std::size_t& written) override {
    ++Writes;
    std::size_t take = size;
    if (WriteLimit) {
      if (Output.size() >= *WriteLimit) {
        if (FailOneWriteOnly) WriteLimit.reset();
        return WriteError;
      }
      take = std::min(size, *WriteLimit - Output.size());
    }
    Output.append(data, take);
    written = take;
    return 0;
  }

 private:
  std::size_t Position = 0;
  int SequentialReads = 0;
  std::shared_ptr<std::mutex> ReadAtMutex = std::make_shared<std::mutex>();
};

}  // namespace kavroscan::testing
