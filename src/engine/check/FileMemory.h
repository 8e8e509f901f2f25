// The memory that one file's rows may hold: the run's budget, which no
// file may exceed alone. A row kept counts what it holds; a row checked on
// another thread counts the most it can come to until it is done, as the
// file's cycles are reserved (Unpacking.h), so that the first row that no
// longer fits is the same at every -j. What the file holds is added to the
// run's count too, for which readers of other files wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace engine {

class tFileMemory {
 public:
  // run: the count of what all files being read hold; none without threads.
  tFileMemory(std::uint64_t budget, std::atomic<std::uint64_t>* run) : Budget(budget), Run(run) {}
  tFileMemory(const tFileMemory&) = delete;
  tFileMemory& operator=(const tFileMemory&) = delete;
  ~tFileMemory() {
    if (Run != nullptr) Run->fetch_sub(Used + Reserved, std::memory_order_relaxed);
  }

  // Counts bytes of a row kept, when they fit beside what is held and
  // reserved.
  bool TryUse(std::uint64_t bytes) { return TryAdd(bytes, Used); }
  // Reserves the most a row being checked can come to, when it fits.
  bool TryReserve(std::uint64_t bound) { return TryAdd(bound, Reserved); }
  // A reserved row is done and holds actual bytes (0: it was not sent).
  void Settle(std::uint64_t bound, std::uint64_t actual) {
    std::lock_guard lock(Mutex);
    Reserved -= bound;
    Used += actual;
    if (Run != nullptr) {
      Run->fetch_add(actual, std::memory_order_relaxed);
      Run->fetch_sub(bound, std::memory_order_relaxed);
    }
  }
  bool HasReserved() const {
    std::lock_guard lock(Mutex);
    return Reserved > 0;
  }

 private:
  bool TryAdd(std::uint64_t bytes, std::uint64_t& into) {
    std::lock_guard lock(Mutex);
    if (Used + Reserved + bytes > Budget) return false;
    into += bytes;
    if (Run != nullptr) Run->fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }

  mutable std::mutex Mutex;
  const std::uint64_t Budget;
  std::atomic<std::uint64_t>* Run;
  std::uint64_t Used = 0, Reserved = 0;
};

}  // namespace engine
