// How fast this machine can read a file at all: THREADS threads (default 8)
// each read 1 MiB chunks k, k + THREADS, k + 2 * THREADS, ... with pread,
// touching one byte in 64 of each, as a scan must at least. Prints the sum
// of the bytes touched, so that nothing is left out.
//   kavroscan_pread_probe FILE [THREADS]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kavroscan_pread_probe FILE [THREADS]\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 2;
  }
  const unsigned threads = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 8;
  constexpr std::size_t Chunk = std::size_t{1} << 20;
  std::atomic<std::uint64_t> sum{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<unsigned char> buffer(Chunk);
      std::uint64_t own = 0;
      for (std::uint64_t chunk = t;; chunk += threads) {
        const ssize_t got = pread(fd, buffer.data(), Chunk, static_cast<off_t>(chunk * Chunk));
        if (got < 0) failed = true;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; i += 64) own += buffer[static_cast<std::size_t>(i)];
      }
      sum += own;
    });
  }
  for (std::thread& worker : workers) worker.join();
  close(fd);
  if (failed) {
    std::perror("pread");
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(sum.load()));
  return 0;
}
