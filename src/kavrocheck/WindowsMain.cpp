// kavrocheck's entry point on Windows: the wide-character command line, so
// that paths outside the ANSI code page arrive intact.
#include <string>
#include <vector>

#include "kavrocheck/cli/RunKavrocheck.h"
#include "os/windows/WindowsSystem.h"
#include "os/windows/WindowsText.h"

int wmain(int argc, wchar_t** argv) {
  os::tSystemHost host;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(os::WideToUtf8(argv[i]));
  return kavrocheck::RunKavrocheck(arguments, host);
}
