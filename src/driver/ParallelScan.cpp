#include "driver/ParallelScan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "checker/ScanPaths.h"
#include "checker/Scanner.h"
#include "driver/HitLineWriter.h"
#include "driver/RunFailure.h"

namespace kavroscan {

using checker::ActiveScanPath;
using checker::CounterCount;
using checker::ScanPositionsFor;
using checker::tCheckMode;
using checker::tHit;
using checker::tHitCounters;
using checker::tHitReporter;
using checker::tHitSink;
using checker::tScanPositions;
using checker::tStreamScanner;
using os::tInputKind;
using os::tPlatform;

namespace {

// Hit lines of a chunk, or of a stretch of one: a chunk's lines fill as
// many blocks in a row as they need, whole lines in each. A block's text
// lies in one piece in its lane's ring of text.
struct tTextBlock {
  std::uint64_t Start = 0;  // where its text begins, counted through the ring (not wrapped)
  std::size_t Length = 0;
  tHitCounters Counters{};  // of the lines in this block
  bool EndsChunk = false;
  // The chunk's read, in its first block.
  int Error = 0;
  std::size_t Delivered = 0;
  std::uint8_t Edges[4] = {};  // its first two and last two bytes, or all of a shorter one
};

// A reading thread's own chunk buffer, its blocks and their text: rings
// that the thread fills in its chunks' order and the main thread empties.
// The text ring holds blocks of any length, so that random data's chunks,
// with a line or two each, take little of it and dense data's lines come
// in long pieces that the output takes without a copy.
struct tLane {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::unique_ptr<char[]> Text;
  std::vector<tTextBlock> Blocks;
  std::uint64_t Filled = 0;      // blocks handed to the main thread
  std::uint64_t Taken = 0;       // blocks the main thread gave back
  std::uint64_t Freed = 0;       // the text before here is free again
  std::uint64_t Cursor = 0;      // where the thread writes next; its own
  std::condition_variable Wake;  // the thread waits for a chunk it may read, or for room
};

// The read-ahead was sent back (or is stopping) while a thread worked on a
// chunk: the thread drops what it has of it.
struct tRoundOver {};

class tReadAhead {
 public:
  tReadAhead(tPlatform& platform, tCheckMode mode, const tParallelSettings& settings)
      : Platform(platform),
        Mode(mode),
        Chunk(settings.Chunk),
        Room(std::max(settings.TextRoom, HitLineRoom)),
        LongestBlock(std::max(Room / 4, HitLineRoom)),
        Lanes(settings.Threads) {
    // Left unwritten here: each page is first touched by the thread that
    // uses it, in parallel and only if used.
    for (tLane& lane : Lanes) {
      lane.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Chunk);
      lane.Text = std::make_unique_for_overwrite<char[]>(Room);
      lane.Blocks.resize(std::max<std::size_t>(settings.TextBlocks, 1));
    }
    Threads.reserve(Lanes.size());
    for (std::size_t i = 0; i < Lanes.size(); ++i) Threads.emplace_back([this, i] { Work(i); });
  }

  // Waits for the threads: a failure on the main thread unwinds through
  // here, and nothing may still run on the platform then.
  ~tReadAhead() {
    {
      std::lock_guard lock(Mutex);
      Stopping = true;
    }
    for (tLane& lane : Lanes) lane.Wake.notify_all();
    for (std::thread& thread : Threads) thread.join();
  }
  tReadAhead(const tReadAhead&) = delete;
  tReadAhead& operator=(const tReadAhead&) = delete;

  std::size_t LaneCount() const { return Lanes.size(); }

  // Lets the threads read whole chunks up to known, the file's size as
  // last seen: none past it, where a read would find an end that the file
  // may since have moved.
  void Allow(std::uint64_t known) {
    std::lock_guard lock(Mutex);
    const bool more = known > Known;
    Known = known;
    if (more) {
      for (tLane& lane : Lanes) lane.Wake.notify_one();
    }
  }

  // The lane's next block, once its thread has filled it.
  const tTextBlock& Next(std::size_t lane) {
    std::unique_lock lock(Mutex);
    tLane& own = Lanes[lane];
    Ready.wait(lock, [&] { return own.Filled > own.Taken; });
    return own.Blocks[own.Taken % own.Blocks.size()];
  }

  std::string_view TextOf(std::size_t lane, const tTextBlock& block) const {
    return {Lanes[lane].Text.get() + block.Start % Room, block.Length};
  }

  void GiveBack(std::size_t lane) {
    std::lock_guard lock(Mutex);
    tLane& own = Lanes[lane];
    const tTextBlock& block = own.Blocks[own.Taken % own.Blocks.size()];
    ++own.Taken;
    // The blocks go back in order; what is left before the ring's end
    // when it cannot hold a line is free with them, as the thread skips it.
    own.Freed = SkippingTheEnd(block.Start + block.Length);
    own.Wake.notify_one();
  }

  // Drops every chunk read or being read, and reads on from offset, chunk
  // 0 of the new round on lane 0.
  void Restart(std::uint64_t offset) {
    std::lock_guard lock(Mutex);
    ++Round;
    Base = offset;
    for (tLane& lane : Lanes) {
      lane.Filled = lane.Taken = 0;
      lane.Wake.notify_one();
    }
  }

 private:
  friend class tBlockSink;

  // Where a line may be written from position at: there, or at the ring's
  // start when too little is left before its end.
  std::uint64_t SkippingTheEnd(std::uint64_t at) const {
    return Room - at % Room < HitLineRoom ? at + (Room - at % Room) : at;
  }

  void Work(std::size_t index) {
    tLane& lane = Lanes[index];
    std::unique_lock lock(Mutex);
    std::uint64_t round = Round;
    std::uint64_t chunk = index;  // of the round
    for (;;) {
      lane.Wake.wait(lock, [&] { return Stopping || round != Round || Base + (chunk + 1) * Chunk <= Known; });
      if (Stopping) return;
      if (round != Round) {
        // The blocks of the round before are dropped: all of the text is free.
        round = Round;
        chunk = index;
        lane.Cursor = lane.Freed = 0;
        continue;
      }
      const std::uint64_t offset = Base + chunk * Chunk;
      chunk += Lanes.size();
      lock.unlock();
      try {
        Fill(lane, offset, round);
      } catch (const tRoundOver&) {
        // Sent back: the next chunk is of the new round.
      }
      lock.lock();
    }
  }

  // The lane's free block, for a chunk of the given round; its text starts
  // where the thread writes next.
  tTextBlock& Acquire(tLane& lane, std::uint64_t round) {
    std::unique_lock lock(Mutex);
    lane.Wake.wait(lock, [&] { return Stopping || round != Round || lane.Filled - lane.Taken < lane.Blocks.size(); });
    if (Stopping || round != Round) throw tRoundOver{};
    tTextBlock& block = lane.Blocks[lane.Filled % lane.Blocks.size()];
    block.Start = lane.Cursor;
    block.Length = 0;
    block.Counters = {};
    block.EndsChunk = false;
    return block;
  }

  // Waits until a line fits at the lane's cursor; gives where the text it
  // may use ends.
  std::uint64_t WaitForRoom(tLane& lane, std::uint64_t round) {
    std::unique_lock lock(Mutex);
    lane.Wake.wait(lock, [&] { return Stopping || round != Round || lane.Cursor + HitLineRoom <= lane.Freed + Room; });
    if (Stopping || round != Round) throw tRoundOver{};
    return lane.Freed + Room;
  }

  void Hand(tLane& lane, std::uint64_t round) {
    {
      std::lock_guard lock(Mutex);
      if (Stopping || round != Round) throw tRoundOver{};
      ++lane.Filled;
    }
    Ready.notify_one();  // only the main thread waits for blocks
  }

  void Fill(tLane& lane, std::uint64_t offset, std::uint64_t round);

  tPlatform& Platform;
  const tCheckMode Mode;
  const std::size_t Chunk;
  const std::size_t Room;          // of each lane's text
  const std::size_t LongestBlock;  // a block is handed over once it holds this much
  std::vector<tLane> Lanes;
  std::uint64_t Round = 0;  // a restart begins a new one
  std::uint64_t Base = 0;   // where the round's chunk 0 starts
  std::uint64_t Known = 0;  // chunks may be read up to here
  bool Stopping = false;
  std::mutex Mutex;
  std::condition_variable Ready;  // the main thread waits for a block
  std::vector<std::thread> Threads;
};

// Formats a reading thread's hit lines into the blocks of its lane, handing
// each over as it fills.
class tBlockSink final : public tHitSink {
 public:
  tBlockSink(tReadAhead& ahead, tLane& lane, std::uint64_t round)
      : Ahead(ahead), Lane(lane), Round(round), Current(&ahead.Acquire(lane, round)) {}

  tTextBlock& First() { return *Current; }
  // The reporter that hands this sink its hits, set before the first.
  void CountWith(tHitReporter& reporter) { Reporter = &reporter; }

  void TakeHit(const tHit& hit, std::uint64_t offset) override {
    if (Current->Length + HitLineRoom > Ahead.LongestBlock) NextBlock();
    // A line lies in one piece: too near the ring's end, it goes to its start.
    if (const std::uint64_t at = Ahead.SkippingTheEnd(Lane.Cursor); at != Lane.Cursor) {
      if (Current->Length > 0) NextBlock();
      Lane.Cursor = at;
      Current->Start = at;
    }
    if (Lane.Cursor + HitLineRoom > Limit) {
      // The main thread may be waiting for this block: it goes first.
      if (Current->Length > 0) NextBlock();
      Limit = Ahead.WaitForRoom(Lane, Round);
    }
    char* const out = Lane.Text.get() + Lane.Cursor % Ahead.Room;
    const auto length = static_cast<std::size_t>(FormatHitLine(out, offset, hit) - out);
    Current->Length += length;
    Lane.Cursor += length;
  }

  void Finish() { Hand(true); }

 private:
  void NextBlock() {
    Hand(false);
    Current = &Ahead.Acquire(Lane, Round);
  }

  // The reporter counts a hit once the sink has taken it, so its counters
  // are those of the lines in the current block.
  void Hand(bool endsChunk) {
    Current->Counters = Reporter->Counters;
    Reporter->Counters = {};
    Current->EndsChunk = endsChunk;
    Ahead.Hand(Lane, Round);
  }

  tReadAhead& Ahead;
  tLane& Lane;
  const std::uint64_t Round;
  tTextBlock* Current;
  tHitReporter* Reporter = nullptr;
  std::uint64_t Limit = 0;  // the text it may use, as last seen; found again when reached
};

// Reads the chunk and examines the positions whose operand bytes it holds
// itself; the last two wait for the next chunk.
void tReadAhead::Fill(tLane& lane, std::uint64_t offset, std::uint64_t round) {
  std::size_t delivered = 0;
  const int error = Platform.ReadAt(offset, lane.Bytes.get(), Chunk, delivered);
  tBlockSink sink(*this, lane, round);
  tTextBlock& first = sink.First();
  first.Error = error;
  first.Delivered = error == 0 ? delivered : 0;
  const std::uint8_t* bytes = lane.Bytes.get();
  if (first.Delivered <= 4) {
    std::copy_n(bytes, first.Delivered, first.Edges);
  } else {
    std::copy_n(bytes, 2, first.Edges);
    std::copy_n(bytes + first.Delivered - 2, 2, first.Edges + 2);
  }
  tHitReporter reporter(sink, Mode);
  sink.CountWith(reporter);
  if (first.Delivered > 2) ScanPositionsFor(ActiveScanPath())(bytes, first.Delivered - 2, offset, reporter);
  sink.Finish();
}

}  // namespace

tParallelSettings DefaultParallelSettings(tPlatform& platform) {
  // Measured on 1 GiB in the page cache and on 64 MiB of dense hits (15
  // processors, of which about eight run at full speed together; 8 threads
  // of plain positional reads are the fastest the machine reads at all):
  // eight threads, 512 KiB chunks, and for each thread 1 MiB of text in up
  // to sixteen blocks, which holds a chunk of dense data's lines (1.5 bytes
  // of text per byte) and lets a thread of random data run sixteen chunks
  // ahead. Fewer blocks or less text keep threads waiting for the main
  // thread; smaller chunks cost more in hand-overs, larger ones more text
  // in flight. 12 MiB in all.
  const unsigned threads = std::min(platform.AvailableProcessors(), 8u);
  // Below about 40 MiB starting the threads costs more than they save.
  return {std::uint64_t{40} << 20, std::size_t{512} * 1024, threads, 16, std::size_t{1024} * 1024};
}

bool ScanInParallel(tPlatform& platform, tInputKind kind, const tParallelSettings& settings) {
  // A terminal shows each line as it is found: the sequential path does that.
  return kind == tInputKind::RegularFile && settings.Threads > 1 && settings.Chunk > 0 &&
         platform.AvailableProcessors() > 1 && platform.SizeAtOpen() >= settings.MinimumSize &&
         !platform.OutputIsTerminal();
}

void ScanFileInParallel(tPlatform& platform, tInputSource& input, tHitReporter& reporter, tOutputBuffer& output,
                        const tParallelSettings& settings) {
  const tScanPositions scan = ScanPositionsFor(ActiveScanPath());
  tReadAhead ahead(platform, reporter.Mode(), settings);
  std::vector<std::uint8_t> tail;  // for a last piece shorter than a chunk, read here
  // The positions at the chunks' joints, and what is fed so far.
  tStreamScanner joints(reporter);
  std::uint64_t chunkOfRound = 0;
  for (;;) {
    const std::uint64_t position = joints.BytesFed();
    std::uint64_t remaining = 0;
    if (const int error = platform.QueryRemainingFrom(position, remaining); error != 0) {
      FailInput(error, tFailureSite::EndTest);
    }
    if (remaining == 0) break;
    ahead.Allow(position + remaining);

    if (remaining < settings.Chunk) {
      tail.resize(settings.Chunk);
      std::size_t delivered = 0;
      if (const int error = platform.ReadAt(position, tail.data(), tail.size(), delivered); error != 0) {
        FailInput(error, tFailureSite::Read);
      }
      // The size query said a byte was left: the file became shorter meanwhile.
      if (delivered == 0) FailInput(ReadDeliveredNothing, tFailureSite::ReadNothing);
      joints.FeedAroundInner({tail.data(), delivered});
      if (delivered > 2) scan(tail.data(), delivered - 2, position, reporter);
      input.BytesRead = joints.BytesFed();
      ahead.Restart(joints.BytesFed());
      chunkOfRound = 0;
      continue;
    }

    const std::size_t lane = chunkOfRound++ % ahead.LaneCount();
    const tTextBlock* block = &ahead.Next(lane);
    if (block->Error != 0) FailInput(block->Error, tFailureSite::Read);
    if (block->Delivered == 0) FailInput(ReadDeliveredNothing, tFailureSite::ReadNothing);
    const std::size_t delivered = block->Delivered;
    // The positions before the chunk, then its inner ones as its thread wrote them.
    joints.FeedEdgesAroundInner({block->Edges, std::min<std::size_t>(delivered, 4)}, delivered);
    for (;;) {
      WriteHitLines(output, ahead.TextOf(lane, *block));
      for (std::size_t counter = 0; counter < CounterCount; ++counter) {
        reporter.Counters[counter] += block->Counters[counter];
      }
      const bool last = block->EndsChunk;
      ahead.GiveBack(lane);
      if (last) break;
      block = &ahead.Next(lane);
    }
    input.BytesRead = joints.BytesFed();
    // A short chunk: the chunks after it start at the wrong place.
    if (delivered < settings.Chunk) {
      ahead.Restart(joints.BytesFed());
      chunkOfRound = 0;
    }
  }
  input.AtEnd = true;
}

}  // namespace kavroscan
