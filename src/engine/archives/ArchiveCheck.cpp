#include "engine/archives/ArchiveCheck.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/MemoryFile.h"
#include "engine/archives/Archive.h"
#include "engine/containers/Containers.h"
#include "engine/containers/ZipCode.h"

namespace kavrocheck {

using os::tInputFile;

namespace {

constexpr std::uint64_t LargestEntry = std::uint64_t{256} << 20;
constexpr int LimitReached = EFBIG;
// What the entries that wait for another thread may hold.
constexpr std::uint64_t PendingBytesLimit = std::uint64_t{32} << 20;

// One entry's data as a file, within the limits of its archive.
class tEntryFile final : public tInputFile {
 public:
  // outermost: the archive is the outer file itself, whose bytes read tell
  // the size of a stream.
  tEntryFile(tArchive& archive, std::optional<std::uint64_t> declared, tInflation& inflation, bool outermost,
             bool& bomb)
      : Archive(archive), Declared(declared), Inflated(inflation), Outermost(outermost), Bomb(bomb) {}

  int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& delivered) override {
    if (const int error = Archive.Read(buffer, capacity, delivered); error != 0) {
      Message = Archive.LastError();
      return error;
    }
    Produced += delivered;
    if (Produced > LargestEntry) {
      Message = "larger than 256 MiB unpacked: not checked";
      return LimitReached;
    }
    if (Inflated.Add(delivered, Outermost ? Archive.SourceBytes() : 0)) {
      Bomb = true;
      Message = Outermost ? "its archive unpacks to more than 100 times its size: not checked"
                          : "its file unpacks to more than 100 times its size: not checked";
      return LimitReached;
    }
    return 0;
  }
  std::uint64_t Size() const override { return Declared.value_or(0); }
  std::string Describe(int) const override { return Message; }

 private:
  tArchive& Archive;
  std::optional<std::uint64_t> Declared;
  tInflation& Inflated;
  bool Outermost;
  bool& Bomb;
  std::uint64_t Produced = 0;
  std::string Message;
};

// A program entry that declares at most this size is read whole and
// checked by another thread; a larger one is streamed here.
constexpr std::uint64_t SmallProgramEntry = std::uint64_t{64} * 1024;

// Reads a small program entry whole for the batches; one that turns out
// larger than it said is streamed here, what was read first included.
void ReadProgramEntry(tInputFile& file, const tPlace& place, tEntryChecks& checks, tProgramBatches& batches,
                      tOrderedHandOut& out) {
  std::vector<std::uint8_t> bytes;
  std::size_t delivered = 0;
  do {
    if (bytes.size() > SmallProgramEntry) {
      batches.HandOut();
      tPrefixedFile rest(bytes, file);
      checks.Check(rest, place, tKind::Prg, tDetect::Everything);
      return;
    }
    const std::size_t old = bytes.size();
    bytes.resize(old + std::size_t{16} * 1024);
    const int error = file.Read(bytes.data() + old, bytes.size() - old, delivered);
    bytes.resize(old + (error == 0 ? delivered : 0));
    if (error != 0) {
      tProgramReport failed = checks.ProgramReport(place);
      failed.Size = bytes.size();
      failed.Error = file.Describe(error);
      batches.Add({std::move(failed), {}});
      return;
    }
  } while (delivered != 0);
  checks.PlaceProgram({checks.ProgramReport(place), std::move(bytes)}, batches, out);
}

// The programs a row stands for: one, or those a container's row past its
// limit did not check.
std::uint64_t ProgramsIn(const tProgramReport& report) {
  if (report.Skipped) return 0;  // entries skipped, no program
  return report.NotChecked > 0 ? report.NotChecked : 1;
}

// Containers inside count too: an archive of eight containers of 100,000
// programs each gives 100,000 all the same. Keeps the rows after before up
// to the 100,000th program (containers' rows past their limit among them
// stay), and gives how many programs the rows dropped stood for, 0 when
// none were.
std::uint64_t KeepFirstPrograms(std::vector<tProgramReport>& reports, std::size_t before) {
  std::uint64_t programs = 0;
  std::size_t at = before;
  for (; at < reports.size(); ++at) {
    if (reports[at].NotChecked == 0 && !reports[at].Skipped && ++programs > MostPrograms) break;
  }
  std::uint64_t dropped = 0;
  for (std::size_t i = at; i < reports.size(); ++i) dropped += ProgramsIn(reports[i]);
  reports.erase(reports.begin() + static_cast<std::ptrdiff_t>(at), reports.end());
  return dropped;
}

// The parts of Zip-Code sets among an archive's entries, in the order their
// sets first appear, held until the archive's end, within LargestContainer.
class tZipCodeSets {
 public:
  void Add(const std::string& name, std::vector<std::uint8_t>&& bytes, const tPlace& place, tEntryChecks& checks) {
    if (Held + bytes.size() > LargestContainer) {
      checks.Fail(place, tKind::ZipCode, bytes.size(), "more Zip-Code files in this archive than 16 MiB: not read");
      return;
    }
    Held += bytes.size();
    const std::string first = ZipCodeSibling(name, 1);
    auto set = std::find_if(Sets.begin(), Sets.end(), [&](const tSet& s) { return s.First == first; });
    if (set == Sets.end()) set = Sets.insert(Sets.end(), tSet{first, {}});
    set->Parts[*ZipCodePart(name) - 1] = std::move(bytes);
  }

  // Each set as one disk, named after its first file.
  void CheckAll(const tPlace& place, tEntryChecks& checks) {
    for (tSet& set : Sets) {
      const std::vector<std::uint8_t> bytes = ZipCodeSet(set.Parts);
      set.Parts = {};
      tMemoryFile memory(bytes);
      checks.Check(memory, place.Inside(set.First), tKind::ZipCode, tDetect::Everything);
    }
    Sets.clear();
  }

 private:
  struct tSet {
    std::string First;
    std::array<std::optional<std::vector<std::uint8_t>>, ZipCodeParts> Parts;
  };
  std::vector<tSet> Sets;
  std::uint64_t Held = 0;
};

}  // namespace

void CheckArchive(tInputFile& source, const tPlace& place, tKind kind, tEntryChecks& checks) {
  if (place.Depth >= DeepestNesting) {
    checks.Fail(place, kind, 0, "nested deeper than 8 containers: not read");
    return;
  }
  std::string error;
  const std::unique_ptr<tArchive> archive = tArchive::Open(source, KindFromExtension(place.Name), error);
  if (!archive) {
    checks.Fail(place, kind, 0, error);
    return;
  }
  // Container entries go to other threads; the reports come back in the
  // archive's order once every one is done.
  tOrderedHandOut out(checks.Pool(), true);
  const std::size_t before = checks.Reports().size();  // of what holds this archive
  out.Keep(std::exchange(checks.Reports(), {}));
  // Small program entries are read whole and go to other threads in
  // batches; whatever else is done here first hands out the batch so far,
  // so that the reports stay in the archive's order.
  tProgramBatches batches(out, checks.Reports(),
                          [&checks](std::vector<tWaitingProgram>& waiting) { return checks.CheckWaiting(waiting); });
  bool bomb = false;  // crossed the limits in this archive's own entries
  tZipCodeSets zipCodes;
  std::uint64_t skipped = 0;  // entries of kinds not known
  std::uint64_t entries = 0;  // of kinds that are checked
  tArchiveEntry entry;
  while (!checks.Inflation().IsExceeded() && archive->Next(entry, error)) {
    if (!entry.IsFile) continue;
    // A bare compressed file's one entry is named after the file, when
    // the file has a name that says it is compressed.
    const bool bare = archive->IsBareCompressedFile();
    const std::string stripped = CompressedFileName(place.Name);
    const std::string name = bare && stripped != place.Name ? stripped : entry.Name;
    const std::optional<tKind> entryKind = KindFromExtension(name);
    if (!bare && !entryKind) {  // as in a folder: kinds not known are skipped, and counted
      ++skipped;
      continue;
    }
    if (++entries > MostPrograms) continue;
    const tPlace inner = place.Inside(name);
    const tKind shown = entryKind.value_or(tKind::Prg);
    const bool batched = checks.Pool() != nullptr && !bare && entryKind == tKind::Prg && !entry.Encrypted &&
                         entry.Size && *entry.Size <= SmallProgramEntry;
    if (!batched) batches.HandOut();
    if (entry.Encrypted) {
      checks.Fail(inner, shown, 0, "encrypted, not checked");
      continue;
    }
    if (entry.Size && *entry.Size > LargestEntry) {
      checks.Fail(inner, shown, 0,
                  "larger than 256 MiB unpacked (" + std::to_string(*entry.Size) + " bytes declared): not checked");
      continue;
    }
    tEntryFile file(*archive, entry.Size, checks.Inflation(), place.Depth == 0, bomb);
    const bool handOut = checks.Pool() != nullptr && entryKind && ClassOf(*entryKind) == tKindClass::Container;
    if (entryKind == tKind::ZipCode && !bare) {
      // Held until the archive's end, when all of its set may have come.
      std::vector<std::uint8_t> bytes;
      if (checks.ReadWhole(file, inner, tKind::ZipCode, bytes)) zipCodes.Add(name, std::move(bytes), inner, checks);
    } else if (batched) {
      ReadProgramEntry(file, inner, checks, batches, out);
    } else if (!handOut) {
      checks.Check(file, inner, entryKind, tDetect::Everything);
    } else if (std::vector<std::uint8_t> bytes; checks.ReadWhole(file, inner, *entryKind, bytes)) {
      out.Keep(std::exchange(checks.Reports(), {}));
      const std::uint64_t holding = bytes.size();
      out.HandOut(checks.CheckLater(std::move(bytes), inner, *entryKind), holding);
      // Entries waiting for a thread hold their bytes: not too many.
      out.Throttle(PendingBytesLimit);
    }
    if (bomb) {
      batches.HandOut();
      checks.Fail(place, kind, archive->SourceBytes(),
                  place.Depth == 0 ? "unpacks to more than 100 times its size and over 1 GiB: not read further"
                                   : "its file unpacks to more than 100 times its size and over 1 GiB: not read further");
      break;
    }
  }
  batches.HandOut();
  zipCodes.CheckAll(place, checks);
  if (entries > MostPrograms) {
    checks.FailTooMany(place, kind, archive->SourceBytes(), entries - MostPrograms);
  }
  if (!checks.Inflation().IsExceeded() && !error.empty()) checks.Fail(place, kind, archive->SourceBytes(), error);
  out.Keep(std::exchange(checks.Reports(), {}));
  std::vector<tProgramReport> reports = out.Finish();
  const std::uint64_t dropped = KeepFirstPrograms(reports, before);
  checks.Reports() = std::move(reports);
  if (dropped > 0) checks.FailTooMany(place, kind, archive->SourceBytes(), dropped);
  if (skipped > 0) {
    tProgramReport skip = checks.ProgramReport(place);
    skip.Kind = kind;
    skip.Skipped = tSkipReason::NotC64Kind;
    skip.SkippedEntries = skipped;
    checks.Reports().push_back(std::move(skip));
  }
}

}  // namespace kavrocheck
