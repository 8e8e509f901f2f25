// Bounds the memory that the run's file readers hold for containers read
// whole: a reader waits until its share fits beside what the others hold.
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

// A file reader's share for as long as it lives. Only the reader's
// outermost share waits: one that already holds a share (the bytes of an
// archive whose entries it reads) takes its next one at once, so that no
// reader waits for memory that it holds itself. held: the shares the
// reader holds.
class tBudgetShare {
 public:
  tBudgetShare(tMemoryBudget& budget, std::uint64_t amount, unsigned& held)
      : Budget(budget), Amount(amount), Held(held) {
    if (Held == 0) {
      Budget.Acquire(Amount);
    } else {
      Budget.Take(Amount);
    }
    ++Held;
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
  unsigned& Held;
};

}  // namespace engine
