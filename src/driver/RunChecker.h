// The whole life of the process: arguments, usage or announcement, open,
// check mode, scan, close, summary, exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/ParallelScan.h"
#include "driver/RunFailure.h"
#include "os/Platform.h"

namespace kavroscan {

using os::tPlatform;

// The command line after the program's name: only the count and the first
// two arguments matter.
struct tArguments {
  std::size_t Count = 0;
  std::string_view First;   // the file to check
  std::string_view Second;  // the switch, looked at only when Count == 2
};

struct tRunBuffers {
  std::span<char> Output;
  std::span<std::uint8_t> Input;  // larger than tInputSource::Carry
  tParallelSettings Parallel;     // as constructed: never in parallel
};

// Exit statuses besides the error codes of a run-time error report.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFileNotFound = 1;

// Runs one check with the program's own buffers and gives the exit status.
int RunChecker(const tArguments& arguments, tPlatform& platform);
// The same with the given buffers.
int RunChecker(const tArguments& arguments, tPlatform& platform, tRunBuffers buffers);

// "Runtime error  28 at 00A03004", without the line end.
std::string RuntimeErrorText(int code, tFailureSite place);

}  // namespace kavroscan
