#include "kavrocheck/KeptThreads.h"

#include <system_error>
#include <thread>
#include <utility>

namespace kavrocheck {

tKeptThreads& tKeptThreads::OfProcess() {
  static tKeptThreads& threads = *new tKeptThreads;
  return threads;
}

void tKeptThreads::Run(std::vector<std::function<void()>> tasks) {
  {
    std::lock_guard lock(Mutex);
    // Each thread started waits for this lock, and so for the tasks.
    while (Free < Tasks.size() + tasks.size()) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        if (Free == 0) throw;
        break;
      }
      ++Free;
      ++Threads;
    }
    for (std::function<void()>& task : tasks) Tasks.push_back(std::move(task));
  }
  Wake.notify_all();
}

std::size_t tKeptThreads::Started() {
  std::lock_guard lock(Mutex);
  return Threads;
}

std::size_t tKeptThreads::FreeNow() {
  std::lock_guard lock(Mutex);
  return Free;
}

void tKeptThreads::Serve() {
  std::unique_lock lock(Mutex);
  for (;;) {
    Wake.wait(lock, [&] { return !Tasks.empty(); });
    std::function<void()> task = std::move(Tasks.front());
    Tasks.pop_front();
    --Free;
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the thread is free again
    lock.lock();
    ++Free;
  }
}

}  // namespace kavrocheck
