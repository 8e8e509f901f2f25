// Checks that a thread hands to the others while it goes on reading: the
// entries of one archive are read in order by the thread that took it and
// checked by all. The pool's mutex and condition variable are also those
// of the run's scheduler, so that an idle thread wakes for either.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kavrocheck {

class tTaskPool {
 public:
  void Submit(std::function<void()> task) {
    {
      std::lock_guard lock(Mutex);
      Tasks.push_back(std::move(task));
    }
    Changed.notify_all();
  }

  // Runs waiting tasks, or waits for others to finish theirs, until done()
  // holds; done is called with the mutex held.
  void HelpUntil(const std::function<bool()>& done) {
    std::unique_lock lock(Mutex);
    while (!done()) {
      if (!RunOne(lock)) Changed.wait(lock);
    }
  }

  // With the mutex held: runs one waiting task, if any, without the mutex.
  bool RunOne(std::unique_lock<std::mutex>& lock) {
    if (Tasks.empty()) return false;
    std::function<void()> task = std::move(Tasks.front());
    Tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
    Changed.notify_all();
    return true;
  }

  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::function<void()>> Tasks;
};

}  // namespace kavrocheck
