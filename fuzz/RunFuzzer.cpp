// Fuzzing of the whole run through the fake platform: fuzzed arguments,
// file bytes and read sizes, one injected failure, and the invariants the
// program promises whatever happens:
//  - the exit status is 0, 1, or the injected error code;
//  - the output is a prefix of the fault-free run's output, followed at
//    most by one run-time error report, which names that code;
//  - the input file is unchanged;
//  - the parallel path, with small chunks, gives exactly the output and
//    status of the sequential path with blocks of that size.
//
// Input layout: byte 0 what fails, byte 1 when (the call number or, for
// writes, the byte count / 4), byte 2 the argument shape, byte 3 the output
// buffer size and terminal flag, bytes 4 to 7 read sizes, the rest the file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/RunHelpers.h"

using namespace kavroscan;
using namespace os;
using kavroscan::testing::tFakePlatform;

namespace {

struct tSetup {
  std::vector<std::uint8_t> File;
  std::vector<std::size_t> Reads;
  std::vector<std::string> Arguments;
  std::size_t OutputCapacity;
  bool Terminal;
  bool Stream;
};

tFakePlatform PlatformFor(const tSetup& setup) {
  tFakePlatform platform;
  platform.File = setup.File;
  platform.ReadSizes = setup.Reads;
  platform.Terminal = setup.Terminal;
  platform.Kind = setup.Stream ? tInputKind::Stream : tInputKind::RegularFile;
  return platform;
}

std::vector<tFailureSite> KnownPlaces() {
  using P = tFailureSite;
  std::vector<P> places = {P::TestingFileLine, P::FileNotFoundLine, P::FinalFlush, P::EndTest, P::Read,
                           P::ReadNothing, P::Close, P::HitOffset, P::HitMnemonic, P::HitAddress, P::HitName};
  for (unsigned n = 0; n < 10; ++n) places.push_back(NthPlace(P::UsageLine1, n));
  for (unsigned n = 0; n < 9; ++n) places.push_back(NthPlace(P::SummaryLine1, n));
  return places;
}

int Run(tFakePlatform& platform, const tSetup& setup) {
  std::vector<std::string_view> arguments(setup.Arguments.begin(), setup.Arguments.end());
  if (setup.OutputCapacity == 0) return kavroscan::testing::RunProgram(platform, arguments);
  return kavroscan::testing::RunWithOutputCapacity(platform, arguments, setup.OutputCapacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const unsigned fault = data[0] % 8;
  const unsigned when = data[1];
  static const char* const Switches[] = {"/i", "/I", "/c", "/C", "/x", "", "i", "/i/c"};
  tSetup setup;
  const unsigned shape = data[2];
  const std::string name = (shape & 0x80) ? "other.prg" : "game.prg";  // other: no such file
  switch (shape % 4) {
    case 0: break;
    case 1: setup.Arguments = {name}; break;
    case 2: setup.Arguments = {name, Switches[(shape >> 2) % 8]}; break;
    case 3: setup.Arguments = {name, Switches[(shape >> 2) % 8], "more"}; break;
  }
  setup.OutputCapacity = (data[3] & 0x3F) == 0 ? 0 : (data[3] & 0x3F);
  setup.Terminal = (data[3] & 0x40) != 0;
  setup.Stream = (data[3] & 0x80) != 0;
  for (std::size_t i = 4; i < 8; ++i) setup.Reads.push_back(data[i] == 0 ? SIZE_MAX : data[i]);
  setup.File.assign(data + 8, data + size);

  tFakePlatform clean = PlatformFor(setup);
  const int cleanStatus = Run(clean, setup);
  if (cleanStatus != 0 && cleanStatus != 1) std::abort();

  tFakePlatform faulty = PlatformFor(setup);
  int injected = 0;
  switch (fault) {
    case 0: break;
    case 1: faulty.OpenError = injected = EACCES; break;
    case 2: faulty.FailEndTestCall = static_cast<int>(when); injected = faulty.FailureError = EIO; break;
    case 3: faulty.FailReadCall = static_cast<int>(when); injected = faulty.FailureError = EIO; break;
    case 4: faulty.ReadNothingCall = static_cast<int>(when); injected = 100; break;
    case 5: faulty.CloseError = injected = EBADF; break;
    case 6:
    case 7:
      faulty.WriteLimit = when * 4u;
      faulty.FailOneWriteOnly = fault == 7;
      injected = faulty.WriteFailure = fault == 6 ? ENOSPC : EPIPE;
      break;
  }
  // The parallel path, with chunks small enough that many are read ahead,
  // must do exactly what the sequential path does with blocks that size.
  {
    std::vector<std::string_view> arguments(setup.Arguments.begin(), setup.Arguments.end());
    const std::size_t outCapacity = setup.OutputCapacity == 0 ? 4096 : setup.OutputCapacity;
    tFakePlatform sequential = faulty, parallel = faulty;
    const int sequentialStatus = kavroscan::testing::RunWith(sequential, arguments, outCapacity, 16);
    kavroscan::testing::UseParallelPath = true;
    const int parallelStatus = kavroscan::testing::RunWith(parallel, arguments, outCapacity, 16);
    kavroscan::testing::UseParallelPath = false;
    if (parallelStatus != sequentialStatus || parallel.Output != sequential.Output) std::abort();
  }
  const int status = Run(faulty, setup);

  if (faulty.File != setup.File) std::abort();
  if (status != 0 && status != 1 && status != injected) std::abort();
  if (fault == 4 && setup.Stream) {
    // On a stream a read that delivers nothing is its end: the run sees a
    // shorter input, which is no failure.
    if (status != cleanStatus || faulty.Output.find("Runtime error ") != std::string::npos) std::abort();
    return 0;
  }
  const std::string& out = faulty.Output;
  if (fault == 1) {
    // Every refused open is "File not found!" with status 1.
    const bool named = !setup.Arguments.empty();
    if (status != (named ? 1 : 0)) std::abort();
    if (out != (named ? "Testing file " + setup.Arguments[0] + "\r\nFile not found!\r\n" : clean.Output)) std::abort();
    return 0;
  }
  if (status == cleanStatus) {
    if (out != clean.Output) std::abort();  // the fault never struck
    return 0;
  }
  // A prefix of the clean output, then at most one report naming the code
  // and a place of the program (the clean output never holds that text).
  const std::size_t at = out.rfind("Runtime error ");
  const std::string before = out.substr(0, at == std::string::npos ? out.size() : at);
  if (!clean.Output.starts_with(before)) std::abort();
  if (at == std::string::npos) return 0;
  const std::string report = out.substr(at);
  bool known = false;
  for (const tFailureSite place : KnownPlaces()) known |= report == RuntimeErrorText(injected, place) + "\r\n";
  if (!known) std::abort();
  return 0;
}
