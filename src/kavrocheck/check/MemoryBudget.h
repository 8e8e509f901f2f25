// Bounds the memory that checking threads hold for containers read whole:
// a thread waits until its share fits beside what the others hold.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kavrocheck {

class tMemoryBudget {
 public:
  explicit tMemoryBudget(std::uint64_t total) : Total(total) {}

  // amount is at most the total.
  void Acquire(std::uint64_t amount) {
    std::unique_lock lock(Mutex);
    Freed.wait(lock, [&] { return Used + amount <= Total; });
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

class tBudgetShare {
 public:
  tBudgetShare(tMemoryBudget& budget, std::uint64_t amount) : Budget(budget), Amount(amount) { Budget.Acquire(Amount); }
  ~tBudgetShare() { Budget.Release(Amount); }
  tBudgetShare(const tBudgetShare&) = delete;
  tBudgetShare& operator=(const tBudgetShare&) = delete;

 private:
  tMemoryBudget& Budget;
  std::uint64_t Amount;
};

}  // namespace kavrocheck
