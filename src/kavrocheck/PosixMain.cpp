// kavrocheck's entry point on POSIX systems.
#include <csignal>
#include <cstdlib>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "kavrocheck/cli/RunKavrocheck.h"
#include "os/posix/PosixSystem.h"

int main(int argc, char** argv) {
  // A reader that goes away gives EPIPE, and a write past the file size
  // limit EFBIG, each reported like any failed write: the report goes on,
  // and a program file half saved is removed.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // Containers read whole come and go in blocks of up to 16 MiB on many
  // threads. A fixed threshold keeps each such block its own mapping, given
  // back when it is freed; glibc's sliding one would soon let every
  // thread's arena keep the largest block it has seen.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // libarchive turns each zip entry's DOS time into a time_t with mktime,
  // which glibc runs under one process-wide lock and, with TZ unset, after
  // looking at /etc/localtime again: 16 threads reading zips of 100,000
  // small entries spent most of their time waiting there. kavrocheck shows
  // no times, so the zone that needs no file does.
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
#endif
  os::tSystemHost host;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kavrocheck::RunKavrocheck(arguments, host);
}
