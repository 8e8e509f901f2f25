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
    Work.notify_one();
    Changed.notify_all();
  }

  // Runs waiting tasks, or waits for others to finish theirs, until done()
  // holds; done is called with the mutex held. New work from the source is
  // left to the serving threads: a thread waiting for its own checks takes
  // on no new file, which would hold up its own and nest without bound.
  void HelpUntil(const std::function<bool()>& done) {
    std::unique_lock lock(Mutex);
    while (!done()) {
      if (!RunOne(lock, false)) Changed.wait(lock);
    }
  }

  // With the mutex held: runs one waiting task, or else, when asked to, one
  // that the source gives, if any, without the mutex.
  bool RunOne(std::unique_lock<std::mutex>& lock, bool fromSource) {
    std::function<void()> task;
    if (!Tasks.empty()) {
      task = std::move(Tasks.front());
      Tasks.pop_front();
    } else if (fromSource && Source) {
      task = Source();
    }
    if (!task) return false;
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
      if (RunOne(lock, true)) continue;
      if (Stopping) return;
      Work.wait(lock);
    }
  }
  void Stop() {
    {
      std::lock_guard lock(Mutex);
      Stopping = true;
    }
    Work.notify_all();
  }

  // The source has room for more checks: for as many threads as count.
  void RoomOpened(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Work.notify_one();
  }

  std::mutex Mutex;
  // A task finished or was submitted: for threads that wait for checks of
  // their own (HelpUntil, the run's reporting).
  std::condition_variable Changed;
  // A task or room for one: for the threads that serve the pool. Kept apart
  // so that every finished check does not wake every idle thread.
  std::condition_variable Work;
  std::deque<std::function<void()>> Tasks;
  // When no task waits, a serving thread asks the source for one (with the
  // mutex held): the run's files are taken so, one by one, by whichever
  // thread is free. An empty function: nothing now; RoomOpened when that
  // may have changed.
  std::function<std::function<void()>()> Source;
  bool Stopping = false;
};

}  // namespace kavrocheck
