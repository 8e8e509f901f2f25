// Memory that a file's reader holds for a while (a container read whole,
// the parts of a Zip-Code set), counted in what the run holds for as long
// as the share lives. Only the reader's outermost share waits for room:
// one that already holds a share (the bytes of an archive whose entries it
// reads) takes its next one at once, so that no reader waits for memory
// that it holds itself. Without jobs (one thread, the page) there is no
// one else to wait for.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/check/ProgramJobs.h"

namespace engine {

class tBudgetShare {
 public:
  // held: the shares the reader holds.
  tBudgetShare(tProgramJobs* jobs, std::uint64_t amount, unsigned& held) : Jobs(jobs), Amount(amount), Held(held) {
    if (Jobs == nullptr) return;
    if (Held == 0) Jobs->WaitForRoom(Amount);
    ++Held;
    Jobs->HeldByFiles().fetch_add(Amount, std::memory_order_relaxed);
  }
  ~tBudgetShare() {
    if (Jobs == nullptr) return;
    --Held;
    Jobs->HeldByFiles().fetch_sub(Amount, std::memory_order_relaxed);
  }
  tBudgetShare(const tBudgetShare&) = delete;
  tBudgetShare& operator=(const tBudgetShare&) = delete;

 private:
  tProgramJobs* Jobs;
  std::uint64_t Amount;
  unsigned& Held;
};

}  // namespace engine
