// The program's entry point on POSIX systems.
#include <csignal>
#include <cstddef>

#include "driver/RunChecker.h"
#include "os/posix/PosixSystem.h"

int main(int argc, char** argv) {
  // A reader that has gone away makes a write fail with EPIPE, reported like
  // any failed write, instead of killing the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
  kavroscan::tArguments arguments;
  if (argc > 1) {
    arguments.Count = static_cast<std::size_t>(argc - 1);
    arguments.First = argv[1];
    if (argc > 2) arguments.Second = argv[2];
  }
  os::tSystemPlatform platform;
  return kavroscan::RunChecker(arguments, platform);
}
