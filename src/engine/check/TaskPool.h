// Checks waiting for a thread: the files of a run and the container entries
// of archives, handed out through tOrderedHandOut. A thread waiting for
// checks of its own runs others meanwhile (HelpUntil), so that nesting
// never waits for a free thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kavrocheck {

class tTaskPool {
 public:
  // first: ahead of all waiting, for checks that another one waits for
  // (an archive's entries), so that they are not held up by new files.
  void Submit(std::function<void()> task, bool first = false) {
    {
      std::lock_guard lock(Mutex);
      if (first) {
        Tasks.push_front(std::move(task));
      } else {
        Tasks.push_back(std::move(task));
      }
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

  // Runs checks until Stop; for the run's threads.
  void Serve() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Changed.wait(lock, [&] { return Stopping || !Tasks.empty(); });
      if (!RunOne(lock) && Stopping) return;
    }
  }
  void Stop() {
    {
      std::lock_guard lock(Mutex);
      Stopping = true;
    }
    Changed.notify_all();
  }

  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::function<void()>> Tasks;
  bool Stopping = false;
};

}  // namespace kavrocheck
