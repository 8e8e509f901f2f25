#include "kavrocheck/CheckRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/check/ProgramJobs.h"
#include "kavrocheck/KeptThreads.h"

namespace kavrocheck {

using os::tHost;

namespace {

constexpr auto TickEvery = std::chrono::milliseconds(250);
// The most files one claim takes: enough that claiming costs little
// beside reading them, few enough that threads finish together.
constexpr std::size_t MostClaimed = 32;
// A batch of jobs goes to the queue at this many programs, bytes or
// programs that run (each may take its whole budget), whichever comes
// first: one lock for many small programs, and the runs spread out.
constexpr std::size_t MostJobsInBatch = 64;
constexpr std::uint64_t MostBytesInBatch = std::uint64_t{256} * 1024;
constexpr std::size_t MostRunsInBatch = 2;
// Jobs waiting for a thread hold their programs: a reader that sends a
// batch waits (checking jobs meanwhile) while those of the whole run hold
// more than this.
constexpr std::uint64_t MostWaiting = std::uint64_t{32} << 20;
// Rows written and freed are given back to the system each time they come
// to this much: made on the readers' threads, they would stay in those
// threads' heaps while others grow.
constexpr std::uint64_t ReturnFreedAbove = std::uint64_t{32} << 20;

// Files that are quick to check, and so are claimed several at a time: a
// program file, or one that is not opened.
bool QuickToCheck(const tWorkItem& item) {
  return item.Skip || !item.Error.empty() || (item.Kind && ClassOf(*item.Kind) == tKindClass::Program);
}

struct tFileSlot;

struct tBatch {
  tFileSlot* Slot = nullptr;
  std::vector<tProgramJob> Jobs;
  std::uint64_t Bytes = 0;
  std::size_t Runs = 0;
};

// One file of the window ahead of the report written next. Its reader and
// each batch it sent are its pieces; the last piece to finish fills the
// jobs' rows, and the file is ready.
struct tFileSlot {
  std::vector<tProgramReport> Rows;
  std::vector<std::unique_ptr<tBatch>> Sent;  // the reader's; the batches stay in place
  std::size_t Pieces = 0;                     // not yet finished; guarded by the run's mutex
  std::uint64_t Held = 0;                     // its rows' bytes, once ready
  bool Ready = false;                         // the same
};

// The threaded run: files claimed in order by free threads, each read by
// one of them, its programs' jobs checked by any, and the files' reports
// handed on in order by the calling thread.
class tThreadedRun {
 public:
  tThreadedRun(tHost& host, const std::vector<tWorkItem>& items, const tCheckOptions& options, unsigned threads)
      : Host(host),
        Items(items),
        Options(options),
        Threads(threads),
        Window(std::size_t{2} * MostClaimed * threads),
        Slots(Window) {}

  // Serves until Stop: batches first, then files within the window.
  void Serve() {
    thread_local tWorkerState state;
    std::unique_lock lock(Mutex);
    for (;;) {
      if (Stopping.load(std::memory_order_relaxed)) return;
      if (!Queue.empty()) {
        CheckBatch(lock);
        continue;
      }
      if (CanClaim()) {
        const std::size_t first = Next;
        const std::size_t most = std::clamp<std::size_t>((Items.size() - Next) / (std::size_t{4} * Threads), 1,
                                                         std::min(MostClaimed, Front + Window - Next));
        const bool quick = QuickToCheck(Items[Next++]);
        while (quick && Next - first < most && Next < Items.size() && QuickToCheck(Items[Next])) ++Next;
        for (std::size_t index = first; index < Next; ++index) SlotOf(index).Pieces = 1;  // its reader
        const std::size_t last = Next;
        lock.unlock();
        // A run stopped early reads no more of its claim than the file at hand.
        for (std::size_t index = first; index < last && !Stopping.load(std::memory_order_relaxed); ++index) {
          Read(index, state);
        }
        lock.lock();
        continue;
      }
      ++Idle;
      Work.wait(lock);
      --Idle;
    }
  }

  // Hands on each file's reports in order; false from take stops the run.
  void Report(const std::function<bool(std::vector<tProgramReport>&&)>& take, const std::function<void()>& tick) {
    std::vector<std::vector<tProgramReport>> taken;
    std::uint64_t takenBytes = 0;
    std::uint64_t freed = 0;  // since the system was last given it back
    while (Taken < Items.size()) {
      {
        std::unique_lock lock(Mutex);
        if (!FrontReady.wait_for(lock, TickEvery, [&] { return SlotOf(Front).Ready; })) {
          lock.unlock();
          tick();
          continue;
        }
        // Every file ready at the front, under one lock: the reporting
        // thread is the one that every report waits for.
        while (Front < Items.size() && SlotOf(Front).Ready) {
          tFileSlot& slot = SlotOf(Front++);
          taken.push_back(std::move(slot.Rows));
          slot.Ready = false;
          takenBytes += slot.Held;  // held until they are written
        }
        // Readers waiting for room: the front moved.
        if (WaitingReaders > 0) BatchChecked.notify_all();
        // Room in the window for the threads that wait for it, a claim's
        // worth each.
        WakeForRoom(taken.size(), lock);
      }
      for (std::vector<tProgramReport>& reports : taken) {
        ++Taken;
        if (!take(std::move(reports))) return;
      }
      // Written: their memory is the run's again, for readers that wait
      // for room and for files not yet begun.
      const std::size_t written = taken.size();
      taken.clear();
      freed += takenBytes;
      if (freed >= ReturnFreedAbove) {
        Host.ReturnFreedMemory();
        freed = 0;
      }
      {
        std::unique_lock lock(Mutex);
        Held.fetch_sub(takenBytes, std::memory_order_relaxed);
        if (WaitingReaders > 0) BatchChecked.notify_all();
        WakeForRoom(written, lock);
      }
      takenBytes = 0;
    }
  }

  // No file is begun from now on; the files begun are read to their end.
  void Stop() {
    {
      std::lock_guard lock(Mutex);
      Stopping.store(true, std::memory_order_relaxed);
    }
    Work.notify_all();
    BatchChecked.notify_all();  // readers waiting for room no longer wait
  }

 private:
  class tFileJobs;

  // A file is begun only while the run holds less than its memory budget.
  bool CanClaim() const { return Next < Items.size() && Next < Front + Window && !OverBudget(); }
  bool OverBudget() const { return HeldNow() >= MemoryForRows(Options); }
  bool Fits(std::uint64_t amount) const { return HeldNow() + amount <= MemoryForRows(Options); }
  std::uint64_t HeldNow() const {
    return Held.load(std::memory_order_relaxed) + HeldByFiles.load(std::memory_order_relaxed);
  }
  tFileSlot& SlotOf(std::size_t index) { return Slots[index % Window]; }

  void WakeForRoom(std::size_t taken, std::unique_lock<std::mutex>& lock) {
    const std::size_t wake = std::min<std::size_t>(Idle, (taken + MostClaimed - 1) / MostClaimed);
    lock.unlock();
    for (std::size_t i = 0; i < wake; ++i) Work.notify_one();
    lock.lock();
  }

  void Read(std::size_t index, tWorkerState& state);

  // Checks the batch at the front of the queue, with the lock held on
  // entry and on return.
  void CheckBatch(std::unique_lock<std::mutex>& lock) {
    tBatch& batch = *Queue.front();
    Queue.pop_front();
    lock.unlock();
    for (tProgramJob& job : batch.Jobs) CheckProgramJob(job, Options);
    lock.lock();
    Waiting -= batch.Bytes;
    Finished(*batch.Slot, lock);
    if (WaitingReaders > 0) BatchChecked.notify_all();
  }

  // A piece of the file is done; the last one makes it ready.
  void Finished(tFileSlot& slot, std::unique_lock<std::mutex>& lock) {
    if (--slot.Pieces > 0) return;
    // Only this thread reaches the file now.
    lock.unlock();
    for (const std::unique_ptr<tBatch>& batch : slot.Sent) {
      for (tProgramJob& job : batch->Jobs) {
        if (!job.Dropped) slot.Rows[job.Row] = std::move(job.Report);
      }
    }
    slot.Sent.clear();
    slot.Held = HeldBytes(slot.Rows);
    lock.lock();
    slot.Ready = true;
    Held.fetch_add(slot.Held, std::memory_order_relaxed);
    if (&slot == &SlotOf(Front)) FrontReady.notify_one();
  }

  // Checks batches, or waits for others to, until done holds (with the lock).
  template <class tDone>
  void HelpUntil(tDone done) {
    std::unique_lock lock(Mutex);
    ++WaitingReaders;
    while (!done()) {
      if (!Queue.empty()) {
        CheckBatch(lock);
      } else {
        BatchChecked.wait(lock);
      }
    }
    --WaitingReaders;
  }

  tHost& Host;
  const std::vector<tWorkItem>& Items;
  const tCheckOptions& Options;
  const unsigned Threads;
  const std::size_t Window;

  std::mutex Mutex;
  std::condition_variable Work;          // a batch or room for a file: for the serving threads
  std::condition_variable BatchChecked;  // for readers that wait for their batches
  std::condition_variable FrontReady;    // for the reporting thread
  // Guarded by Mutex:
  std::vector<tFileSlot> Slots;  // the window, file index modulo its size
  std::deque<tBatch*> Queue;
  std::size_t Next = 0;   // the next file to claim
  std::size_t Front = 0;  // the next file to hand on
  // By the rows of files ready, not yet handed on (changed under Mutex),
  // and by those of files being read (their tFileMemory).
  std::atomic<std::uint64_t> Held{0};
  std::atomic<std::uint64_t> HeldByFiles{0};
  std::uint64_t Waiting = 0;  // by the programs of batches not yet checked
  unsigned Idle = 0, WaitingReaders = 0;
  // Set under Mutex, so that a thread about to wait sees it; read without
  // it between the files of a claim.
  std::atomic<bool> Stopping{false};
  std::size_t Taken = 0;  // the reporting thread's own
};

// The jobs of one file, in batches for any thread.
class tThreadedRun::tFileJobs final : public tProgramJobs {
 public:
  tFileJobs(tThreadedRun& run, tFileSlot& slot, std::size_t index) : Run(run), Slot(slot), Index(index) {}

  void Add(tProgramJob&& job) override {
    if (!Current) Current = std::make_unique<tBatch>();
    Current->Bytes += job.Bytes.capacity() + 1;  // what it holds, not only what it uses
    Current->Runs += job.Reserved ? 1 : 0;
    Current->Jobs.push_back(std::move(job));
    if (Current->Jobs.size() >= MostJobsInBatch || Current->Bytes >= MostBytesInBatch ||
        Current->Runs >= MostRunsInBatch) {
      Send();
      Run.HelpUntil([&] { return Run.Waiting <= MostWaiting; });
    }
  }

  void WaitForAll() override {
    Send();
    Run.HelpUntil([&] { return Slot.Pieces == 1; });  // the reader's own
  }

  std::atomic<std::uint64_t>& HeldByFiles() override { return Run.HeldByFiles; }

  void WaitForRoom(std::uint64_t amount) override {
    if (Run.Fits(amount)) return;
    Send();  // for the threads that check while they wait, this one too
    Run.HelpUntil([&] {
      return Index == Run.Front || Run.Fits(amount) || Run.Stopping.load(std::memory_order_relaxed);
    });
  }

  void DropRowsFrom(std::size_t row) override {
    const auto drop = [row](tBatch& batch) {
      for (tProgramJob& job : batch.Jobs) job.Dropped = job.Dropped || job.Row >= row;
    };
    if (Current) drop(*Current);
    for (const std::unique_ptr<tBatch>& batch : Slot.Sent) drop(*batch);
  }

  // The batch so far, to the queue.
  void Send() {
    if (!Current) return;
    Current->Slot = &Slot;
    tBatch* batch = Current.get();
    Slot.Sent.push_back(std::move(Current));
    bool wake = false;
    {
      std::lock_guard lock(Run.Mutex);
      ++Slot.Pieces;
      Run.Waiting += batch->Bytes;
      Run.Queue.push_back(batch);
      wake = Run.Idle > 0;
    }
    if (wake) Run.Work.notify_one();
  }

 private:
  tThreadedRun& Run;
  tFileSlot& Slot;
  const std::size_t Index;
  std::unique_ptr<tBatch> Current;
};

void tThreadedRun::Read(std::size_t index, tWorkerState& state) {
  tFileSlot& slot = SlotOf(index);
  tFileJobs jobs(*this, slot, index);
  std::vector<tProgramReport> rows = CheckFile(Host, Items[index], Options, state, &jobs);
  jobs.Send();
  std::unique_lock lock(Mutex);
  slot.Rows = std::move(rows);
  Finished(slot, lock);
}

}  // namespace

void CheckInOrder(tHost& host, const std::vector<tWorkItem>& items, const tCheckOptions& options, unsigned threads,
                  const std::function<bool(std::vector<tProgramReport>&&)>& take,
                  const std::function<void(const tProgress&)>& tick) {
  const auto start = std::chrono::steady_clock::now();
  tProgress progress{0, items.size(), 0, 0, {}};
  const auto ticked = [&] {
    progress.Elapsed = std::chrono::steady_clock::now() - start;
    tick(progress);
  };
  const auto reported = [&](std::vector<tProgramReport>&& reports) {
    ++progress.FilesDone;
    for (const tProgramReport& report : reports) {
      if (report.Skipped) continue;  // a skipped file holds no program
      ++progress.Programs;
      progress.Bytes += report.Size;
    }
    ticked();
    return take(std::move(reports));
  };

  if (threads <= 1) {
    tWorkerState state;
    for (const tWorkItem& item : items) {
      if (!reported(CheckFile(host, item, options, state))) return;
    }
    return;
  }

  // The run's threads serve it until it stops, however the reporting ends
  // (take may throw); it is not left before each has left it. What a
  // leaving thread touches last is held with it.
  struct tServing {
    std::mutex Mutex;
    std::condition_variable Left;
    unsigned Threads = 0;
  };
  const auto serving = std::make_shared<tServing>();
  tThreadedRun run(host, items, options, threads);
  struct tStopAtEnd {
    tThreadedRun& Run;
    tServing& Serving;
    ~tStopAtEnd() {
      Run.Stop();
      std::unique_lock lock(Serving.Mutex);
      Serving.Left.wait(lock, [&] { return Serving.Threads == 0; });
    }
  };
  std::vector<std::function<void()>> serve;
  for (unsigned i = 0; i < threads; ++i) {
    serve.emplace_back([&run, serving] {
      run.Serve();
      std::lock_guard lock(serving->Mutex);
      --serving->Threads;
      serving->Left.notify_all();
    });
  }
  serving->Threads = threads;
  const tStopAtEnd stop{run, *serving};
  try {
    tKeptThreads::OfProcess().Run(std::move(serve));
  } catch (...) {
    serving->Threads = 0;  // not one thread could be had: none serves
    throw;
  }
  run.Report(reported, ticked);
}

}  // namespace kavrocheck
