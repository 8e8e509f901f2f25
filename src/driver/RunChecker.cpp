#include "driver/RunChecker.h"

#include <cstring>

#include "checker/NumToStr.h"
#include "checker/Scanner.h"
#include "checker/ShownText.h"
#include "driver/HitLineWriter.h"
#include "driver/InputSource.h"
#include "driver/OutputBuffer.h"
#include "driver/Summary.h"
#include "driver/UsageText.h"

namespace kavroscan {

using checker::CountToDecimal;
using checker::HexDigits;
using checker::MaxDecimalDigits;
using checker::NeedsShowing;
using checker::ShownText;
using checker::ScanFile;
using checker::tCheckMode;
using checker::tHitReporter;
using os::tPlatform;

namespace {

// Block reads of 128 KiB: few system calls, and still a small, fixed footprint.
constexpr std::size_t InputBlock = std::size_t{128} * 1024;
constexpr std::size_t OutputCapacity = std::size_t{64} * 1024;

alignas(64) std::uint8_t InputStorage[tInputSource::Carry + InputBlock];
char OutputStorage[OutputCapacity];

tCheckMode ModeFrom(const tArguments& arguments) {
  tCheckMode mode;
  if (arguments.Count == 2) {
    const std::string_view option = arguments.Second;
    if (option == "/i" || option == "/I") mode.CheckCompatible = false;
    if (option == "/c" || option == "/C") mode.CheckIncompatible = false;
  }
  return mode;
}

int Check(const tArguments& arguments, tOutputBuffer& output, tInputSource& input, tPlatform& platform,
          const tParallelSettings& parallel) {
  output.Put("Testing file ", tFailureSite::TestingFileLine);
  // On a terminal a crafted name could take it over, so it is shown as ls
  // shows it; a pipe or file gets the name exactly, for scripts to read.
  if (platform.OutputIsTerminal() && NeedsShowing(arguments.First)) {
    output.PutLine(ShownText(arguments.First), tFailureSite::TestingFileLine);
  } else {
    output.PutLine(arguments.First, tFailureSite::TestingFileLine);
  }
  if (input.OpenInput(arguments.First) != 0) {
    output.PutLine("File not found!", tFailureSite::FileNotFoundLine);
    return ExitFileNotFound;
  }
  const tCheckMode mode = ModeFrom(arguments);
  tHitLineWriter lines(output);
  tHitReporter reporter(lines, mode);
  if (ScanInParallel(platform, input.InputKind(), parallel)) {
    ScanFileInParallel(platform, input, reporter, output, parallel);
  } else {
    ScanFile(input, reporter);
  }
  input.CloseInput();
  WriteSummary(output, mode, reporter.Counters);
  return ExitOk;
}

}  // namespace

std::string RuntimeErrorText(int code, tFailureSite place) {
  char digits[MaxDecimalDigits];
  const std::size_t count = CountToDecimal(static_cast<std::uint64_t>(code < 0 ? 0 : code), digits);
  std::string text = "Runtime error ";
  if (count < 3) text.append(3 - count, ' ');
  text.append(digits, count);
  text += " at ";
  const auto where = static_cast<std::uint32_t>(place);
  for (int shift = 28; shift >= 0; shift -= 4) text += HexDigits[(where >> shift) & 15];
  return text;
}

int RunChecker(const tArguments& arguments, tPlatform& platform) {
  // The buffers are claimed whole before the run, so that the program's
  // footprint is the same for every input rather than growing with the
  // first blocks of a large one.
  std::memset(InputStorage, 0, sizeof InputStorage);
  std::memset(OutputStorage, 0, sizeof OutputStorage);
  return RunChecker(arguments, platform, {OutputStorage, InputStorage, DefaultParallelSettings(platform)});
}

int RunChecker(const tArguments& arguments, tPlatform& platform, tRunBuffers buffers) {
  tOutputBuffer output(platform, buffers.Output);
  tInputSource input(platform, buffers.Input);
  try {
    int status = ExitOk;
    if (arguments.Count == 0) {
      WriteUsage(output);
    } else {
      status = Check(arguments, output, input, platform, buffers.Parallel);
    }
    output.Flush(tFailureSite::FinalFlush);
    return status;
  } catch (const tRunFailure& failure) {
    if (!failure.DuringOutput) {
      // What the run wrote before the failure goes out before the report.
      try {
        output.Flush(failure.Place);
      } catch (const tRunFailure&) {
        // The report below gets its one try all the same.
      }
    }
    output.WriteLastWords(RuntimeErrorText(failure.Code, failure.Place) + "\r\n");
    return failure.Code;
  }
}

}  // namespace kavroscan
