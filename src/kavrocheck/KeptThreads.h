// Threads kept for the life of the process: a run borrows them for its
// work and they wait for the next one when it is done. An ending thread
// gives its heap and its stack back to the system, and on fifteen threads
// that cost a run here 3 to 7 ms after its last check, more than the
// checks of a hundred files; a kept thread ends with the process, at no
// cost of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kavrocheck {

class tKeptThreads {
 public:
  // The process's threads. Never destroyed: they may still be waiting for
  // work when the process ends.
  static tKeptThreads& OfProcess();

  // Runs each task on a thread of its own, starting threads while fewer
  // are free; returns at once. When the system starts no more, tasks wait
  // for a thread to be free; with none at all the failure is thrown and no
  // task runs.
  void Run(std::vector<std::function<void()>> tasks);

  // Threads started so far, busy or free; those free.
  std::size_t Started();
  std::size_t FreeNow();

 private:
  tKeptThreads() = default;
  void Serve();

  std::mutex Mutex;
  std::condition_variable Wake;  // a free thread waits for a task
  std::deque<std::function<void()>> Tasks;
  std::size_t Free = 0;     // threads without a task, and those about to take one
  std::size_t Threads = 0;  // started
};

}  // namespace kavrocheck
