// kavrocheck's entry point on POSIX systems.
#include <csignal>
#include <string>
#include <vector>

#include "kavrocheck/cli/RunKavrocheck.h"
#include "platform/posix/PosixHost.h"

int main(int argc, char** argv) {
  // A reader that goes away gives EPIPE, reported like any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  kavrocheck::tPosixHost host;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kavrocheck::RunKavrocheck(arguments, host);
}
