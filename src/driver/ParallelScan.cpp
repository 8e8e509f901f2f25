#include "driver/ParallelScan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "checker/ScanPaths.h"
#include "checker/Scanner.h"
#include "driver/RunFailure.h"

namespace kavroscan {

using scan::ActiveScanPath;
using scan::HitCatalogue;
using scan::ScanPositionsFor;
using scan::tCheckMode;
using scan::tHit;
using scan::tHitReporter;
using scan::tHitSink;
using scan::tScanPositions;
using scan::tStreamScanner;
using os::tInputKind;
using os::tPlatform;

namespace {

// One hit a chunk found: where, from the chunk's first byte, and which.
struct tChunkHit {
  std::uint32_t Position;
  std::uint16_t Hit;  // into HitCatalogue.Hits
};

struct tChunkFull {
  std::uint64_t Offset;  // of the hit that found no room
};

// Keeps a chunk's hits while there is room; then stops the scan of the
// chunk, whose rest the main thread examines itself.
class tChunkSink final : public tHitSink {
 public:
  tChunkSink(std::vector<tChunkHit>& hits, std::size_t room, std::uint64_t chunkOffset)
      : Hits(hits), Room(room), ChunkOffset(chunkOffset) {}
  void TakeHit(const tHit& hit, std::uint64_t offset) override {
    if (Hits.size() == Room) throw tChunkFull{offset};
    Hits.push_back({static_cast<std::uint32_t>(offset - ChunkOffset),
                    static_cast<std::uint16_t>(&hit - HitCatalogue.Hits.data())});
  }

 private:
  std::vector<tChunkHit>& Hits;
  std::size_t Room;
  std::uint64_t ChunkOffset;
};

struct tChunk {
  std::vector<std::uint8_t> Bytes;
  std::vector<tChunkHit> Hits;
  std::uint64_t Offset = 0;
  std::size_t Delivered = 0;
  int Error = 0;
  std::uint64_t ScannedTo = 0;  // the inner positions before this one are examined
  bool Done = false;
};

class tReadAhead {
 public:
  tReadAhead(tPlatform& platform, tCheckMode mode, const tParallelSettings& settings)
      : Platform(platform), Mode(mode), Settings(settings), Chunks(settings.Slots) {
    for (tChunk& chunk : Chunks) {
      chunk.Bytes.resize(settings.Chunk);
      chunk.Hits.reserve(settings.HitsPerChunk);
    }
    for (std::size_t i = 0; i < Chunks.size(); ++i) Free.push_back(i);
    Threads.reserve(settings.Threads);
    for (unsigned i = 0; i < settings.Threads; ++i) Threads.emplace_back([this] { Work(); });
  }

  // Waits for the reads under way: a failure on the main thread unwinds
  // through here, and nothing may still write into a chunk then.
  ~tReadAhead() {
    {
      std::lock_guard lock(Mutex);
      Stopping = true;
    }
    WorkReady.notify_all();
    for (std::thread& thread : Threads) thread.join();
  }
  tReadAhead(const tReadAhead&) = delete;
  tReadAhead& operator=(const tReadAhead&) = delete;

  // Plans reads of whole chunks from Next up to known, the file's size as
  // last seen: none past it, where a read would find an end that the file
  // may since have moved.
  void Plan(std::uint64_t known) {
    std::lock_guard lock(Mutex);
    while (!Free.empty() && Next + Settings.Chunk <= known) {
      const std::size_t slot = Free.front();
      Free.pop_front();
      tChunk& chunk = Chunks[slot];
      chunk.Offset = Next;
      chunk.Done = false;
      Planned.push_back(slot);
      Waiting.push_back(slot);
      Next += Settings.Chunk;
      WorkReady.notify_one();
    }
  }

  // The chunk read at offset, once it is done, if one was planned there.
  tChunk* Take(std::uint64_t offset) {
    std::unique_lock lock(Mutex);
    if (Planned.empty() || Chunks[Planned.front()].Offset != offset) return nullptr;
    const std::size_t slot = Planned.front();
    ChunkDone.wait(lock, [&] { return Chunks[slot].Done; });
    return &Chunks[slot];
  }

  void Release(const tChunk* chunk) {
    std::lock_guard lock(Mutex);
    Free.push_back(static_cast<std::size_t>(chunk - Chunks.data()));
    Planned.pop_front();
  }

  // Forgets every planned chunk, and plans again from offset.
  void Restart(std::uint64_t offset) {
    std::unique_lock lock(Mutex);
    Waiting.clear();
    ChunkDone.wait(lock, [&] { return Busy == 0; });
    for (std::size_t slot : Planned) Free.push_back(slot);
    Planned.clear();
    Next = offset;
  }

 private:
  void Work() {
    std::unique_lock lock(Mutex);
    for (;;) {
      WorkReady.wait(lock, [&] { return Stopping || !Waiting.empty(); });
      if (Stopping) return;
      tChunk& chunk = Chunks[Waiting.front()];
      Waiting.pop_front();
      ++Busy;
      lock.unlock();
      Fill(chunk);
      lock.lock();
      --Busy;
      chunk.Done = true;
      ChunkDone.notify_one();  // only the main thread waits for chunks
    }
  }

  // Reads the chunk and examines the positions whose operand bytes it
  // holds itself; the last two wait for the next chunk.
  void Fill(tChunk& chunk) {
    chunk.Hits.clear();
    chunk.Delivered = 0;
    chunk.Error = Platform.ReadAt(chunk.Offset, chunk.Bytes.data(), chunk.Bytes.size(), chunk.Delivered);
    chunk.ScannedTo = chunk.Offset;
    if (chunk.Error != 0 || chunk.Delivered <= 2) return;
    const std::size_t inner = chunk.Delivered - 2;
    tChunkSink sink(chunk.Hits, Settings.HitsPerChunk, chunk.Offset);
    tHitReporter reporter(sink, Mode);
    try {
      ScanPositionsFor(ActiveScanPath())(chunk.Bytes.data(), inner, chunk.Offset, reporter);
      chunk.ScannedTo = chunk.Offset + inner;
    } catch (const tChunkFull& full) {
      chunk.ScannedTo = full.Offset;
    }
  }

  tPlatform& Platform;
  const tCheckMode Mode;
  const tParallelSettings Settings;
  std::vector<tChunk> Chunks;
  std::deque<std::size_t> Free, Planned, Waiting;  // slots: free, planned in file order, not yet read
  std::uint64_t Next = 0;  // where the next planned chunk starts
  unsigned Busy = 0;
  bool Stopping = false;
  std::mutex Mutex;
  std::condition_variable WorkReady;  // reading threads wait for chunks to read
  std::condition_variable ChunkDone;  // the main thread waits for chunks read
  std::vector<std::thread> Threads;
};

}  // namespace

tParallelSettings DefaultParallelSettings(tPlatform& platform) {
  // Measured on 1 GiB in the page cache (15 processors): six threads
  // reading 1 MiB chunks take half the time of cat; more threads or
  // smaller chunks take longer, as the page cache copies compete. Twelve
  // chunks and their hits hold the memory at about 14 MiB.
  const unsigned threads = std::min(platform.AvailableProcessors(), 6u);
  // Below about 40 MiB starting the threads costs more than they save.
  return {std::uint64_t{40} << 20, std::size_t{1} << 20, threads, 12, std::size_t{16} * 1024};
}

bool ScanInParallel(tPlatform& platform, tInputKind kind, const tParallelSettings& settings) {
  // A terminal shows each line as it is found: the sequential path does that.
  return kind == tInputKind::RegularFile && settings.Threads > 1 && settings.Slots > 0 &&
         platform.AvailableProcessors() > 1 && platform.SizeAtOpen() >= settings.MinimumSize &&
         !platform.OutputIsTerminal();
}

void ScanFileInParallel(tPlatform& platform, tInputSource& input, tHitReporter& reporter,
                        const tParallelSettings& settings) {
  const tScanPositions scan = ScanPositionsFor(ActiveScanPath());
  tReadAhead ahead(platform, reporter.Mode(), settings);
  tChunk unplanned;  // for reads the read-ahead did not plan
  unplanned.Bytes.resize(settings.Chunk);
  // The positions at the chunks' joints, and what is fed so far.
  tStreamScanner joints(reporter);
  for (;;) {
    const std::uint64_t position = joints.BytesFed();
    std::uint64_t remaining = 0;
    if (const int error = platform.QueryRemainingFrom(position, remaining); error != 0) {
      FailInput(error, tFailurePlace::EndTest);
    }
    if (remaining == 0) break;
    ahead.Plan(position + remaining);
    tChunk* chunk = ahead.Take(position);
    const bool planned = chunk != nullptr;
    if (!planned) {
      chunk = &unplanned;
      unplanned.Offset = position;
      unplanned.Delivered = 0;
      unplanned.Hits.clear();
      unplanned.Error = platform.ReadAt(position, unplanned.Bytes.data(), unplanned.Bytes.size(), unplanned.Delivered);
      unplanned.ScannedTo = position;
    }
    if (chunk->Error != 0) FailInput(chunk->Error, tFailurePlace::Read);
    // The size query said a byte was left: the file became shorter meanwhile.
    if (chunk->Delivered == 0) FailInput(ReadDeliveredNothing, tFailurePlace::ReadNothing);
    const std::size_t delivered = chunk->Delivered;
    const std::uint8_t* bytes = chunk->Bytes.data();

    // The positions before the chunk, then its inner ones: as the reading
    // thread found them, then the rest.
    joints.FeedAroundInner({bytes, delivered});
    for (const tChunkHit& hit : chunk->Hits) reporter.Replay(HitCatalogue.Hits[hit.Hit], position + hit.Position);
    const std::uint64_t innerEnd = delivered > 2 ? position + delivered - 2 : position;
    if (chunk->ScannedTo < innerEnd) {
      const std::size_t from = static_cast<std::size_t>(chunk->ScannedTo - position);
      scan(bytes + from, static_cast<std::size_t>(innerEnd - chunk->ScannedTo), chunk->ScannedTo, reporter);
    }
    input.BytesRead = joints.BytesFed();

    if (planned) {
      ahead.Release(chunk);
      // A short chunk: the chunks planned after it start at the wrong place.
      if (delivered < settings.Chunk) ahead.Restart(joints.BytesFed());
    } else {
      ahead.Restart(joints.BytesFed());
    }
  }
  input.AtEnd = true;
}

}  // namespace kavroscan
