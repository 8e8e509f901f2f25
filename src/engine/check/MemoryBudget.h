// Bounds the memory that checking threads hold for containers read whole:
// a thread waits until its share fits beside what the others hold.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace engine {

class tMemoryBudget {
 public:
  explicit tMemoryBudget(std::uint64_t total) : Total(total) {}

  // Waits until amount fits beside what is used; an amount larger than the
  // total waits until nothing else is used.
  void Acquire(std::uint64_t amount) {
    std::unique_lock lock(Mutex);
    Freed.wait(lock, [&] { return Used == 0 || Used + amount <= Total; });
    Used += amount;
  }
  // Takes amount without waiting.
  void Take(std::uint64_t amount) {
    std::lock_guard lock(Mutex);
    Used += amount;
  }
  void Release(std::uint64_t amount) {
    {
      std::lock_guard lock(Mutex);
      Used -= amount;
    }
    Freed.notify_all();
  }

 private:
  std::mutex Mutex;
  std::condition_variable Freed;
  const std::uint64_t Total;
  std::uint64_t Used = 0;
};

// A thread's share for as long as it lives. Only a thread's outermost
// share waits: one that already holds a share (the bytes of an archive
// whose entries it reads) takes its next one at once, so that no thread
// waits for memory that it holds itself.
class tBudgetShare {
 public:
  tBudgetShare(tMemoryBudget& budget, std::uint64_t amount) : Budget(budget), Amount(amount) {
    if (Held++ == 0) {
      Budget.Acquire(Amount);
    } else {
      Budget.Take(Amount);
    }
  }
  ~tBudgetShare() {
    --Held;
    Budget.Release(Amount);
  }
  tBudgetShare(const tBudgetShare&) = delete;
  tBudgetShare& operator=(const tBudgetShare&) = delete;

 private:
  tMemoryBudget& Budget;
  std::uint64_t Amount;
  static inline thread_local unsigned Held = 0;
};

}  // namespace engine
