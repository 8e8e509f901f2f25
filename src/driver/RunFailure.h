// How a failed write, read, end test or close ends the run: the place that
// detects it throws a tRunFailure, and RunChecker turns it into the
// run-time error report and the exit status.
#pragma once

#include <cstdint>

namespace kavroscan {

// Every place in the program that can detect a failure, with the fixed code
// that the report prints for it. The codes are the same in every run and
// every build, so a report can be traced to its place from the text alone.
enum class tFailureSite : std::uint32_t {
  UsageLine1 = 0x00A01001,  // each line of the usage text: UsageLine1 + n - 1
  UsageLine10 = 0x00A0100A,
  TestingFileLine = 0x00A01101,
  FileNotFoundLine = 0x00A01102,
  SummaryLine1 = 0x00A01201,  // each line of the summary: SummaryLine1 + n - 1
  SummaryLine9 = 0x00A01209,
  FinalFlush = 0x00A01301,

  EndTest = 0x00A02001,
  Read = 0x00A02002,
  ReadNothing = 0x00A02003,
  Close = 0x00A02004,

  HitOffset = 0x00A03001,    // "$", the offset and two blanks
  HitMnemonic = 0x00A03002,  // the three letters
  HitAddress = 0x00A03003,   // " $", the address and the blanks up to ";"
  HitName = 0x00A03004,      // the name and the line end
};

constexpr tFailureSite NthPlace(tFailureSite first, unsigned n) {
  return static_cast<tFailureSite>(static_cast<std::uint32_t>(first) + n);
}

// The read delivered nothing although the end test said a byte was left.
inline constexpr int ReadDeliveredNothing = 100;

struct tRunFailure {
  int Code;  // the platform's error number, or ReadDeliveredNothing
  tFailureSite Place;
  bool DuringOutput;  // the output itself failed: what is still buffered is lost
};

[[noreturn]] inline void FailInput(int code, tFailureSite place) {
  throw tRunFailure{code, place, false};
}

}  // namespace kavroscan
