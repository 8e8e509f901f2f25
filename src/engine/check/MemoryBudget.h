// Memory that a file's reader holds for a while (a container read whole,
// the parts of a Zip-Code set, an archive's index), counted in what the
// run holds for as long as the share lives. Each share waits for room
// first, however many the reader holds already: the file that is first
// not yet reported never waits, so a reader that holds much waits at most
// until its file comes first. Without jobs (one thread, the page) there is
// no one else to wait for.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/check/ProgramJobs.h"

namespace engine {

class tBudgetShare {
 public:
  tBudgetShare(tProgramJobs* jobs, std::uint64_t amount) : Jobs(jobs), Amount(amount) {
    if (Jobs == nullptr) return;
    Jobs->WaitForRoom(Amount);
    Jobs->HeldByFiles().fetch_add(Amount, std::memory_order_relaxed);
  }
  ~tBudgetShare() {
    if (Jobs != nullptr) Jobs->HeldByFiles().fetch_sub(Amount, std::memory_order_relaxed);
  }
  tBudgetShare(const tBudgetShare&) = delete;
  tBudgetShare& operator=(const tBudgetShare&) = delete;

 private:
  tProgramJobs* Jobs;
  std::uint64_t Amount;
};

}  // namespace engine
