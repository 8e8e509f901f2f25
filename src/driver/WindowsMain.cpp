// The program's entry point on Windows: the wide-character command line,
// so that file names outside the ANSI code page arrive intact.
#include <cstddef>
#include <string>

#include "driver/RunChecker.h"
#include "os/windows/WindowsSystem.h"

int wmain(int argc, wchar_t** argv) {
  os::tSystemPlatform platform;
  std::string first, second;
  kavroscan::tArguments arguments;
  if (argc > 1) {
    arguments.Count = static_cast<std::size_t>(argc - 1);
    first = os::WideToUtf8(argv[1]);
    arguments.First = first;
    if (argc > 2) {
      second = os::WideToUtf8(argv[2]);
      arguments.Second = second;
    }
  }
  return kavroscan::RunChecker(arguments, platform);
}
