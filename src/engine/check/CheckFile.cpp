#include "engine/check/CheckFile.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "checker/Scanner.h"
#include "engine/archives/Archive.h"
#include "engine/MemoryFile.h"
#include "engine/check/KeepingSink.h"
#include "engine/check/TaskPool.h"
#include "engine/check/Unpacking.h"
#include "engine/containers/Containers.h"

namespace kavrocheck {

using kavroscan::tHitReporter;

namespace {

constexpr std::size_t StreamBlock = std::size_t{64} * 1024;
// Limits on archives, so that a damaged or hostile one costs neither the
// memory nor the minutes.
constexpr unsigned DeepestNesting = 8;
constexpr std::uint64_t LargestEntry = std::uint64_t{256} << 20;
constexpr std::uint64_t BombRatio = 100;
constexpr std::uint64_t BombFloor = std::uint64_t{1} << 30;
constexpr int LimitReached = EFBIG;

void SetLoad(tProgramReport& report, std::span<const std::uint8_t> firstBytes) {
  if (firstBytes.size() >= 2) report.Load = static_cast<std::uint16_t>(firstBytes[0] | (firstBytes[1] << 8));
}

// Reads the rest of a file into bytes, but no more than limit + 1 bytes,
// so that a file over the limit is told by its size.
int ReadUpTo(tInputFile& file, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  for (;;) {
    if (bytes.size() > limit) return 0;
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(StreamBlock, limit + 1 - bytes.size()));
    const std::size_t old = bytes.size();
    bytes.resize(old + room);
    std::size_t delivered = 0;
    const int error = file.Read(bytes.data() + old, room, delivered);
    bytes.resize(old + (error == 0 ? delivered : 0));
    if (error != 0) return error;
    if (delivered == 0) return 0;
  }
}

// Where the bytes being checked lie.
struct tPlace {
  std::vector<std::string> Entry;  // names inside containers, outermost first
  std::string Name;                // the file's or entry's own name, for its kind
  unsigned Depth = 0;              // containers around the bytes

  tPlace Inside(const std::string& name) const {
    tPlace inner{Entry, name, Depth + 1};
    inner.Entry.push_back(name);
    return inner;
  }
};

// One entry's data as a file, within the limits of its archive.
class tEntryFile final : public tInputFile {
 public:
  tEntryFile(tArchive& archive, std::optional<std::uint64_t> declared, std::uint64_t& unpacked, bool& bomb)
      : Archive(archive), Declared(declared), Unpacked(unpacked), Bomb(bomb) {}

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    if (const int error = Archive.Read(buffer, capacity, delivered); error != 0) {
      Message = Archive.LastError();
      return error;
    }
    Produced += delivered;
    Unpacked += delivered;
    if (Produced > LargestEntry) {
      Message = "larger than 256 MiB unpacked: not checked";
      return LimitReached;
    }
    if (Unpacked > BombFloor && Unpacked > BombRatio * std::max<std::uint64_t>(1, Archive.SourceBytes())) {
      Bomb = true;
      Message = "its archive unpacks to more than 100 times its size: not checked";
      return LimitReached;
    }
    return 0;
  }
  std::uint64_t Size() const override { return Declared.value_or(0); }
  std::string Describe(int) const override { return Message; }

 private:
  tArchive& Archive;
  std::optional<std::uint64_t> Declared;
  std::uint64_t& Unpacked;
  bool& Bomb;
  std::uint64_t Produced = 0;
  std::string Message;
};

class tChecker {
 public:
  tChecker(const tWorkItem& item, const tCheckOptions& options, tMemoryBudget& budget, tWorkerState& state)
      : Item(item), Options(options), Budget(budget), State(state) {}

  std::vector<tProgramReport> Reports;

  // Checks source as kind, or, without one, as detect says.
  void Check(tInputFile& source, const tPlace& place, std::optional<tKind> kind, tDetect detect) {
    if (!kind) {
      Detect(source, place, detect);
    } else if (*kind == tKind::Prg) {
      Reports.push_back(Stream(source, place, {}));
    } else if (IsArchive(*kind) && (*kind != tKind::SevenZip || source.Seekable())) {
      CheckArchive(source, place, *kind);
    } else {
      // C64 containers, and a 7z that arrives as a stream: 7z seeks, so it
      // is read from memory, when it fits.
      ReadWhole(source, place, *kind);
    }
  }

  void Fail(const tPlace& place, tKind kind, std::uint64_t size, std::string error) {
    tProgramReport report = NewReport(place, kind);
    report.Type = kind == tKind::Prg ? "PRG" : "";
    report.Size = size;
    report.Error = std::move(error);
    Reports.push_back(std::move(report));
  }

 private:
  tProgramReport NewReport(const tPlace& place, tKind kind) const {
    tProgramReport report;
    report.File = Item.Path;
    report.Entry = place.Entry;
    report.Kind = kind;
    report.Type = kind == tKind::Prg ? "PRG" : "";
    return report;
  }

  tProgramReport Scanned(const tPlace& place, std::span<const std::uint8_t> bytes) const {
    tProgramReport report = NewReport(place, tKind::Prg);
    ScanProgram(report, bytes, Options);
    return report;
  }

  // A plain program file, through the scanner in blocks: memory stays the
  // same whatever its size. prefix: bytes already read from it.
  tProgramReport Stream(tInputFile& file, const tPlace& place, std::span<const std::uint8_t> prefix) {
    tProgramReport report = NewReport(place, tKind::Prg);
    tKeepingSink sink(Options.KeepHits ? &report.Hits : nullptr);
    tHitReporter reporter(sink, Options.Mode);
    kavroscan::tStreamScanner scanner(reporter);
    // The file's start, all of it when it is small enough to run.
    State.Head.clear();
    const std::size_t keep = Options.Unpack ? LargestRunnable + 1 : 2;  // else the load address alone
    auto feed = [&](std::span<const std::uint8_t> piece) {
      const std::size_t room = keep - std::min(State.Head.size(), keep);
      const std::span<const std::uint8_t> kept = piece.first(std::min(room, piece.size()));
      State.Head.insert(State.Head.end(), kept.begin(), kept.end());
      scanner.Feed(piece);
    };
    feed(prefix);
    State.Block.resize(StreamBlock);
    for (;;) {
      std::size_t delivered = 0;
      if (const int error = file.Read(State.Block.data(), State.Block.size(), delivered); error != 0) {
        tProgramReport failed = NewReport(place, tKind::Prg);
        failed.Size = scanner.BytesFed();
        failed.Error = file.Describe(error);
        return failed;
      }
      if (delivered == 0) break;
      feed({State.Block.data(), delivered});
    }
    report.Size = scanner.BytesFed();
    SetLoad(report, State.Head);
    report.Counters = reporter.Counters;
    if (report.Size <= LargestRunnable) Unpack(report, State.Head, Options);
    return report;
  }

  // Each program of a C64 container held in memory.
  void CheckContainer(std::span<const std::uint8_t> bytes, const tPlace& place, tKind kind) {
    if (kind == tKind::Prg) {
      Reports.push_back(Scanned(place, bytes));
      return;
    }
    if (place.Depth >= DeepestNesting) {
      Fail(place, kind, bytes.size(), "nested deeper than 8 containers: not read");
      return;
    }
    const std::string problem = ReadContainer(kind, bytes, place.Name, [&](tFoundProgram&& program) {
      tProgramReport report = NewReport(place, kind);
      report.Entry.push_back(program.Name);
      report.Type = program.Type;
      if (program.Error.empty()) {
        ScanProgram(report, program.Bytes, Options);
      } else {
        report.Size = program.Bytes.size();
        report.Error = program.Error;
      }
      Reports.push_back(std::move(report));
    });
    if (!problem.empty()) Fail(place, kind, bytes.size(), problem);
  }

  // The share of the budget for reading a file of this size whole: the
  // bytes and, at most as many again, the program being checked.
  static std::uint64_t ShareFor(const tInputFile& file) {
    return 2 * std::min<std::uint64_t>(file.Size() == 0 ? LargestContainer : file.Size(), LargestContainer);
  }
  // Room for the whole file when its size is known; a stream grows.
  static std::size_t RoomFor(const tInputFile& file) {
    return file.Size() == 0 ? StreamBlock : static_cast<std::size_t>(std::min(file.Size(), LargestContainer)) + 1;
  }

  // Reads a container whole; false, with its error reported, when it
  // cannot be read or is too large for its kind.
  bool ReadBytes(tInputFile& file, const tPlace& place, tKind kind, std::vector<std::uint8_t>& bytes) {
    bytes.reserve(RoomFor(file));
    if (const int error = ReadUpTo(file, LargestContainer, bytes); error != 0) {
      Fail(place, kind, bytes.size(), file.Describe(error));
      return false;
    }
    if (bytes.size() > LargestContainer) {
      Fail(place, kind, 0,
           kind == tKind::SevenZip ? "needs a seekable file: a 7z read from a stream must fit in 16 MiB"
                                   : "larger than any " + std::string(KindName(kind)) + " file (over " +
                                         std::to_string(LargestContainer >> 20) + " MiB): not read");
      return false;
    }
    return true;
  }

  void ReadWhole(tInputFile& file, const tPlace& place, tKind kind) {
    tBudgetShare share(Budget, ShareFor(file));
    std::vector<std::uint8_t> bytes;
    if (!ReadBytes(file, place, kind, bytes)) return;
    if (kind == tKind::SevenZip) {
      tMemoryFile memory(bytes);
      CheckArchive(memory, place, kind);
      return;
    }
    CheckContainer(bytes, place, kind);
  }

  // Bytes of no known kind: the first of them tell.
  void Detect(tInputFile& file, const tPlace& place, tDetect detect) {
    tBudgetShare share(Budget, ShareFor(file));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(RoomFor(file));
    if (const int error = ReadUpTo(file, LargestContainer, bytes); error != 0) {
      Fail(place, tKind::Prg, bytes.size(), file.Describe(error));
      return;
    }
    const bool whole = bytes.size() <= LargestContainer;
    if (detect == tDetect::Everything && whole) {
      if (const tKind kind = KindFromContent(bytes); kind != tKind::Prg) {
        CheckContainer(bytes, place, kind);
        return;
      }
    }
    if (const auto archive = tArchive::Detect(bytes)) {
      if (whole) {
        tMemoryFile memory(bytes);
        CheckArchive(memory, place, *archive);
      } else {
        tPrefixedFile rest(bytes, file);
        CheckArchive(rest, place, *archive);
      }
      return;
    }
    Reports.push_back(whole ? Scanned(place, bytes) : Stream(file, place, bytes));
  }

  // The reports of one archive entry, in the archive's order; a C64
  // container may be checked by another thread meanwhile.
  struct tSegment {
    std::vector<tProgramReport> Reports;
    bool Done = true;
    std::uint64_t Bytes = 0;
  };

  void CheckArchive(tInputFile& source, const tPlace& place, tKind kind) {
    if (place.Depth >= DeepestNesting) {
      Fail(place, kind, 0, "nested deeper than 8 containers: not read");
      return;
    }
    std::string error;
    const std::unique_ptr<tArchive> archive = tArchive::Open(source, KindFromExtension(place.Name), error);
    if (!archive) {
      Fail(place, kind, 0, error);
      return;
    }
    // This archive's reports so far are kept apart and put in order at
    // the end, after every entry handed to another thread is done.
    std::vector<tProgramReport> before = std::move(Reports);
    Reports.clear();
    std::deque<tSegment> segments;
    std::size_t pending = 0;
    std::uint64_t pendingBytes = 0;
    auto closeSegment = [&] {
      segments.push_back({std::move(Reports), true, 0});
      Reports.clear();
    };

    std::uint64_t unpacked = 0;
    bool bomb = false;
    tArchiveEntry entry;
    while (archive->Next(entry, error)) {
      if (!entry.IsFile) continue;
      // A bare compressed file's one entry is named after the file, when
      // the file has a name that says it is compressed.
      const bool bare = archive->IsBareCompressedFile();
      const std::string stripped = CompressedFileName(place.Name);
      const std::string name = bare && stripped != place.Name ? stripped : entry.Name;
      const std::optional<tKind> entryKind = KindFromExtension(name);
      if (!bare && !entryKind) continue;  // as in a folder: kinds not known are skipped
      const tPlace inner = place.Inside(name);
      const tKind shown = entryKind.value_or(tKind::Prg);
      if (entry.Encrypted) {
        Fail(inner, shown, 0, "encrypted, not checked");
        continue;
      }
      if (entry.Size && *entry.Size > LargestEntry) {
        Fail(inner, shown, 0,
             "larger than 256 MiB unpacked (" + std::to_string(*entry.Size) + " bytes declared): not checked");
        continue;
      }
      tEntryFile file(*archive, entry.Size, unpacked, bomb);
      const bool handOut = State.Pool != nullptr && entryKind && *entryKind != tKind::Prg && !IsArchive(*entryKind);
      std::vector<std::uint8_t> bytes;
      if (handOut && ReadBytes(file, inner, *entryKind, bytes)) {
        closeSegment();
        segments.push_back({{}, false, bytes.size()});
        tSegment& segment = segments.back();
        auto task = [this, &segment, &pending, &pendingBytes, inner, kind = *entryKind,
                     data = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))] {
          tChecker helper(Item, Options, Budget, State);
          helper.CheckContainer(*data, inner, kind);
          std::lock_guard lock(State.Pool->Mutex);
          segment.Reports = std::move(helper.Reports);
          segment.Done = true;
          --pending;
          pendingBytes -= segment.Bytes;
        };
        {
          std::lock_guard lock(State.Pool->Mutex);
          ++pending;
          pendingBytes += segment.Bytes;
        }
        State.Pool->Submit(std::move(task));
        // Entries waiting for a thread hold their bytes: not too many.
        State.Pool->HelpUntil([&] { return pendingBytes <= PendingBytesLimit; });
      } else if (!handOut) {
        Check(file, inner, entryKind, tDetect::Everything);
      }
      if (bomb) {
        Fail(place, kind, archive->SourceBytes(), "unpacks to more than 100 times its size and over 1 GiB: not read further");
        break;
      }
    }
    if (!bomb && !error.empty()) Fail(place, kind, archive->SourceBytes(), error);
    closeSegment();
    if (State.Pool != nullptr) State.Pool->HelpUntil([&] { return pending == 0; });
    Reports = std::move(before);
    for (tSegment& segment : segments) {
      for (tProgramReport& report : segment.Reports) Reports.push_back(std::move(report));
    }
  }

  // What the entries that wait for another thread may hold.
  static constexpr std::uint64_t PendingBytesLimit = std::uint64_t{32} << 20;

  const tWorkItem& Item;
  const tCheckOptions& Options;
  tMemoryBudget& Budget;
  tWorkerState& State;
};

}  // namespace

void ScanProgram(tProgramReport& report, std::span<const std::uint8_t> bytes, const tCheckOptions& options) {
  tKeepingSink sink(options.KeepHits ? &report.Hits : nullptr);
  tHitReporter reporter(sink, options.Mode);
  kavroscan::ScanBytes(bytes, reporter);
  report.Counters = reporter.Counters;
  report.Size = bytes.size();
  SetLoad(report, bytes);
  Unpack(report, bytes, options);
}

std::vector<tProgramReport> CheckFile(tInputs& inputs, const tWorkItem& item, const tCheckOptions& options,
                                      tMemoryBudget& budget, tWorkerState& state) {
  tChecker checker(item, options, budget, state);
  const tPlace top{{}, item.Path, 0};
  const tKind shown = item.Kind.value_or(tKind::Prg);
  if (!item.Error.empty()) {
    checker.Fail(top, shown, 0, item.Error);
    return std::move(checker.Reports);
  }
  std::unique_ptr<tInputFile> file;
  if (item.StandardInput) {
    file = inputs.StandardInput();
  } else if (const int error = inputs.Open(item.Path, file); error != 0) {
    checker.Fail(top, shown, 0, "cannot open: " + ErrorText(error));
    return std::move(checker.Reports);
  }
  checker.Check(*file, top, item.Kind, item.Detect);
  return std::move(checker.Reports);
}

}  // namespace kavrocheck
