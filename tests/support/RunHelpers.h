// Runs the whole program against the fake platform.
#pragma once

#include <string>
#include <vector>

#include "driver/InputSource.h"
#include "driver/RunChecker.h"
#include "support/FakeSystem.h"

namespace kavroscan::testing {

inline tArguments ArgumentsOf(const std::vector<std::string_view>& arguments) {
  tArguments args;
  args.Count = arguments.size();
  auto next = arguments.begin();
  if (next != arguments.end()) args.First = *next++;
  if (next != arguments.end()) args.Second = *next;
  return args;
}

// The parallel path, for runs of the helpers below that ask for it: chunks
// as large as the program's own blocks, so that every read and size query
// is the one the sequential path makes; blocks of text that hold one line,
// so that a chunk's lines take many blocks and threads wait for free ones.
inline tParallelSettings ParallelLikeBlocks(std::size_t block) { return {0, block, 3, 2, 1}; }

// Whether RunProgram and RunWithOutputCapacity take the parallel path.
inline bool UseParallelPath = false;

inline int RunWith(tFakePlatform& platform, const std::vector<std::string_view>& arguments, std::size_t outCapacity,
                   std::size_t block) {
  std::vector<char> out(outCapacity);
  std::vector<std::uint8_t> in(tInputSource::Carry + block);
  tParallelSettings parallel;
  if (UseParallelPath) {
    platform.Processors = 4;
    parallel = ParallelLikeBlocks(block);
  }
  return RunChecker(ArgumentsOf(arguments), platform, {out, in, parallel});
}

inline int RunProgram(tFakePlatform& platform, const std::vector<std::string_view>& arguments) {
  // The program's own buffers.
  if (UseParallelPath) return RunWith(platform, arguments, std::size_t{64} * 1024, std::size_t{128} * 1024);
  return RunChecker(ArgumentsOf(arguments), platform);
}

// The same with an output buffer of the given capacity, so that the output
// is handed over in pieces of that size.
inline int RunWithOutputCapacity(tFakePlatform& platform, const std::vector<std::string_view>& arguments,
                                 std::size_t capacity) {
  return RunWith(platform, arguments, capacity, 4096);
}

inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string all;
  for (std::string_view line : lines) {
    all += line;
    all += "\r\n";
  }
  return all;
}

inline const std::string& UsageText() {
  static const std::string text = Lines({
      "Kavroscan V1.0 - KERNAL calls and addresses in C64 program files",
      "Checks all important KAVRO calls and addresses.",
      "",
      "Usage: Kavroscan filename [/i or /c]",
      "      /i - check only KAVRO incompatible Calls/Addresses",
      "      /c - check only KAVRO compatible Calls/Addresses",
      "       without parameter - check all suspected Calls/Addresses",
      "",
      "",
      "Questions and reports: see README.md of the Kavroscan distribution.",
  });
  return text;
}

}  // namespace kavroscan::testing
