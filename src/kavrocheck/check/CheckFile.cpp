/*
 * Turns one work item into its program reports. A plain program is streamed through the scanner in
 * blocks; everything else is read whole under a share of the common memory budget and handed to
 * ReadContainer, which calls back with each program it finds. On both paths a tHitReporter counts
 * the hits, and tKeepingSink stores them in the report when the options ask for it. A failure to
 * open or read is not thrown: it becomes a report with its Error set.
 */
#include "kavrocheck/check/CheckFile.h"

#include <algorithm>
#include <memory>

#include "checker/Scanner.h"
#include "kavrocheck/containers/Containers.h"

namespace kavrocheck {

using kavroscan::tHit;
using kavroscan::tHitReporter;

namespace {

// The most bytes asked of a file in one read, both when streaming and when reading whole.
constexpr std::size_t StreamBlock = std::size_t{64} * 1024;

// Passes hits on to a report's list, or drops them when the pointer is null; the reporter's
// counters are taken either way. An entry holds the hit's address and no copy, so the hit must
// outlive the report.
class tKeepingSink final : public kavroscan::tHitSink {
 public:
  explicit tKeepingSink(std::vector<tFoundHit>* hits) : Hits(hits) {}
  void TakeHit(const tHit& hit, std::uint64_t offset) override {
    if (Hits != nullptr) Hits->push_back({offset, &hit});
  }

 private:
  std::vector<tFoundHit>* Hits;
};

tProgramReport NewReport(const tWorkItem& item, tKind kind) {
  tProgramReport report;
  report.File = item.Path;
  report.Kind = kind;
  report.Type = kind == tKind::Prg ? "PRG" : "";
  return report;
}

void SetLoad(tProgramReport& report, std::span<const std::uint8_t> firstBytes) {
  // The load address is stored low byte first: the bytes $01 $08 give $0801. With fewer than two
  // bytes Load stays unset.
  if (firstBytes.size() >= 2) report.Load = static_cast<std::uint16_t>(firstBytes[0] | (firstBytes[1] << 8));
}

// An error object: nothing of a partial check stays but the bytes read.
void MarkFailed(tProgramReport& report, std::string error) {
  report.Error = std::move(error);
  report.Counters = {};
  report.Hits.clear();
  report.Load.reset();
}

std::string ReadError(int error) { return "read error: " + ErrorText(error); }

// Reads the rest of a file into bytes, but no more than limit + 1 bytes,
// so that a file over the limit is told by its size.
int ReadUpTo(tHostFile& file, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  for (;;) {
    // Exactly limit bytes are not enough to stop: one more is asked for, to tell a full file from
    // one that is too large. With a limit of 100000, full reads take 65536 and then 34465 bytes,
    // and the size of 100001 ends the loop.
    if (bytes.size() > limit) return 0;
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(StreamBlock, limit + 1 - bytes.size()));
    const std::size_t old = bytes.size();
    bytes.resize(old + room);
    std::size_t delivered = 0;
    const int error = file.Read(bytes.data() + old, room, delivered);
    // Cuts off the part of the room that was not filled, so that the size counts delivered bytes
    // only; after an error the whole room goes.
    bytes.resize(old + (error == 0 ? delivered : 0));
    if (error != 0) return error;
    if (delivered == 0) return 0;
  }
}

void CheckContainer(const tWorkItem& item, tKind kind, std::span<const std::uint8_t> bytes,
                    const tCheckOptions& options, std::vector<tProgramReport>& reports) {
  const std::string problem = ReadContainer(kind, bytes, item.Path, [&](tFoundProgram&& program) {
    tProgramReport report = NewReport(item, kind);
    report.Type = program.Type;
    if (kind != tKind::Prg) report.Entry = {program.Name};
    if (program.Error.empty()) {
      ScanProgram(report, program.Bytes, options);
    } else {
      report.Size = program.Bytes.size();
      MarkFailed(report, program.Error);
    }
    reports.push_back(std::move(report));
  });
  // A problem of the container as a whole gets a report of its own, after those of the programs
  // already found, which stay.
  if (!problem.empty()) {
    tProgramReport report = NewReport(item, kind);
    report.Type = "";
    report.Size = bytes.size();
    MarkFailed(report, problem);
    reports.push_back(std::move(report));
  }
}

// A plain program file, through the scanner in blocks: memory stays the
// same whatever its size. prefix: bytes already read from it.
tProgramReport StreamProgram(const tWorkItem& item, tHostFile& file, std::span<const std::uint8_t> prefix,
                             const tCheckOptions& options, tWorkerState& state) {
  tProgramReport report = NewReport(item, tKind::Prg);
  // The sink points into report.Hits, so report has to stay where it is until the scan is over.
  tKeepingSink sink(options.KeepHits ? &report.Hits : nullptr);
  tHitReporter reporter(sink, options.Mode);
  kavroscan::tStreamScanner scanner(reporter);
  std::uint8_t first[2];
  std::size_t firstCount = 0;
  auto feed = [&](std::span<const std::uint8_t> piece) {
    // The first two bytes may come in different pieces, for example when a read delivers a single
    // byte, so they are gathered across calls.
    for (std::size_t i = 0; firstCount < 2 && i < piece.size(); ++i) first[firstCount++] = piece[i];
    scanner.Feed(piece);
  };
  feed(prefix);
  // The block belongs to the worker's state and is used again for its next file; two threads must
  // not share one state at the same time.
  state.Block.resize(StreamBlock);
  for (;;) {
    std::size_t delivered = 0;
    if (const int error = file.Read(state.Block.data(), state.Block.size(), delivered); error != 0) {
      report.Size = scanner.BytesFed();
      MarkFailed(report, ReadError(error));
      return report;
    }
    if (delivered == 0) break;
    feed({state.Block.data(), delivered});
  }
  report.Size = scanner.BytesFed();
  SetLoad(report, {first, firstCount});
  report.Counters = reporter.Counters;
  return report;
}

std::string TooLarge(tKind kind) {
  return "larger than any " + std::string(KindName(kind)) + " file (over " + std::to_string(LargestContainer >> 20) +
         " MiB): not read";
}

}  // namespace

// Fills in the counters, hits, size and load address from a program held in memory; the fields
// that name the program are the caller's to set.
void ScanProgram(tProgramReport& report, std::span<const std::uint8_t> bytes, const tCheckOptions& options) {
  tKeepingSink sink(options.KeepHits ? &report.Hits : nullptr);
  tHitReporter reporter(sink, options.Mode);
  kavroscan::ScanBytes(bytes, reporter);
  report.Counters = reporter.Counters;
  report.Size = bytes.size();
  SetLoad(report, bytes);
}

std::vector<tProgramReport> CheckFile(tHost& host, const tWorkItem& item, const tCheckOptions& options,
                                      tMemoryBudget& budget, tWorkerState& state) {
  std::vector<tProgramReport> reports;
  // Stands in the reports made before the content has been looked at; an item without a kind
  // counts as a program there.
  const tKind namedKind = item.Kind.value_or(tKind::Prg);
  if (!item.Error.empty()) {
    tProgramReport report = NewReport(item, namedKind);
    MarkFailed(report, item.Error);
    reports.push_back(std::move(report));
    return reports;
  }

  std::unique_ptr<tHostFile> file;
  if (item.StandardInput) {
    file = host.StandardInput();
  } else if (const int error = host.Open(item.Path, file); error != 0) {
    tProgramReport report = NewReport(item, namedKind);
    MarkFailed(report, "cannot open: " + ErrorText(error));
    reports.push_back(std::move(report));
    return reports;
  }

  // An item without a kind does not compare equal to Prg, so it goes on to be read whole and
  // judged by its content.
  if (item.Kind == tKind::Prg) {
    reports.push_back(StreamProgram(item, *file, {}, options, state));
    return reports;
  }

  // A container, or standard input, whose kind its content tells: read
  // whole, within the budget that all threads share.
  const std::uint64_t expected = std::min<std::uint64_t>(file->Size() == 0 ? LargestContainer : file->Size(),
                                                         LargestContainer);
  // The bytes and, at most as many again, the program that is being checked.
  tBudgetShare share(budget, 2 * expected);
  // Declared after the share, so it is destroyed first: the memory is freed before the budget lets
  // another thread have it.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(expected) + 1);
  const int error = ReadUpTo(*file, LargestContainer, bytes);
  if (error != 0) {
    tProgramReport report = NewReport(item, namedKind);
    report.Type = "";
    report.Size = bytes.size();
    MarkFailed(report, ReadError(error));
    reports.push_back(std::move(report));
    return reports;
  }
  if (bytes.size() > LargestContainer) {
    // The file's read position is already past these bytes, so they go to the scanner as the
    // prefix and streaming carries on behind them.
    if (!item.Kind) {
      // Standard input this large can only be a program file.
      reports.push_back(StreamProgram(item, *file, bytes, options, state));
      return reports;
    }
    tProgramReport report = NewReport(item, namedKind);
    report.Type = "";
    MarkFailed(report, TooLarge(namedKind));
    reports.push_back(std::move(report));
    return reports;
  }
  const tKind kind = item.Kind ? *item.Kind : KindFromContent(bytes);
  CheckContainer(item, kind, bytes, options, reports);
  return reports;
}

}  // namespace kavrocheck
