// A platform that holds the input file and standard output in memory and
// fails any operation on request, so that every failure path can be run.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kavroscan::testing {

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

  int QueryRemaining(std::uint64_t& remaining) override {
    if (FailEndTestCall && *FailEndTestCall == EndTests++) return FailureError;
    remaining = File.size() - Position;
    return 0;
  }

  int ReadBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    const int call = Reads++;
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
};

}  // namespace kavroscan::testing
