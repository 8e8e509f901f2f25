// The entries of an archive, each checked as a file of its kind, within
// the limits that keep a damaged or hostile archive from costing the memory
// or the minutes: nesting, entry size, decompression bombs, the number of
// programs.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/archives/MemoryFile.h"
#include "engine/archives/Archive.h"
#include "engine/archives/EntryFile.h"
#include "engine/check/InputCheck.h"
#include "engine/containers/Containers.h"
#include "engine/containers/ZipCode.h"

namespace engine {

using os::tInputFile;

namespace {

// A program entry that declares at most this size is read whole and
// checked by another thread; a larger one is streamed here.
constexpr std::uint64_t SmallProgramEntry = std::uint64_t{64} * 1024;
// The most an archive's index is counted as: a zip of 4 GiB holds a few
// large entries, not an index of that size.
constexpr std::uint64_t MostIndexHeld = std::uint64_t{64} << 20;

}  // namespace

// The parts of Zip-Code sets among an archive's entries, in the order their
// sets first appear, held until the archive's end, within LargestContainer.
class tInputCheck::tZipCodeSets {
 public:
  void Add(const std::string& name, std::vector<std::uint8_t>&& bytes, const tNesting& place,
           std::unique_ptr<tBudgetShare> share, tInputCheck& checks) {
    if (Held + bytes.size() > LargestContainer) {
      checks.Fail(place, tKind::ZipCode, bytes.size(), "more Zip-Code files in this archive than 16 MiB: not read");
      return;
    }
    Held += bytes.size();
    Shares.push_back(std::move(share));
    const std::string first = ZipCodeSibling(name, 1);
    auto set = std::find_if(Sets.begin(), Sets.end(), [&](const tSet& s) { return s.First == first; });
    if (set == Sets.end()) set = Sets.insert(Sets.end(), tSet{first, {}});
    set->Parts[*ZipCodePart(name) - 1] = std::move(bytes);
  }

  // Each set as one disk, named after its first file.
  void CheckAll(const tNesting& place, tInputCheck& checks) {
    for (tSet& set : Sets) {
      const std::vector<std::uint8_t> bytes = ZipCodeSet(set.Parts);
      set.Parts = {};
      tMemoryFile memory(bytes);
      checks.Check(memory, place.Inside(set.First), tKind::ZipCode, tDetect::Everything);
    }
    Sets.clear();
    Shares.clear();
  }

 private:
  struct tSet {
    std::string First;
    std::array<std::optional<std::vector<std::uint8_t>>, ZipCodeParts> Parts;
  };
  std::vector<tSet> Sets;
  std::uint64_t Held = 0;
  std::vector<std::unique_ptr<tBudgetShare>> Shares;  // of the run's memory, for the parts held
};


// Reads a small program entry whole, as a job; one that turns out larger
// than it said is streamed here, what was read first included.
void tInputCheck::ReadProgramEntry(tInputFile& file, const tNesting& place) {
  std::vector<std::uint8_t> bytes;
  std::size_t delivered = 0;
  do {
    if (bytes.size() > SmallProgramEntry) {
      tPrefixedFile rest(bytes, file);
      Check(rest, place, tKind::Prg, tDetect::Everything);
      return;
    }
    const std::size_t old = bytes.size();
    bytes.resize(old + std::size_t{16} * 1024);
    const int error = file.Read(bytes.data() + old, bytes.size() - old, delivered);
    bytes.resize(old + (error == 0 ? delivered : 0));
    if (error != 0) {
      tProgramReport failed = NewReport(place, tKind::Prg);
      failed.Size = bytes.size();
      failed.Error = file.Describe(error);
      Keep(std::move(failed));
      return;
    }
  } while (delivered != 0);
  // Read in 16 KiB steps: a job waiting for a thread holds no more than the program.
  bytes.shrink_to_fit();
  AddProgram(NewReport(place, tKind::Prg), std::move(bytes));
}

void tInputCheck::CheckArchive(tInputFile& source, const tNesting& place, tKind kind) {
  if (place.Depth >= DeepestNesting) {
    Fail(place, kind, 0, "nested deeper than 8 containers: not read");
    return;
  }
  // libarchive keeps an index of a zip's or 7z's entries while it reads
  // them, about three times the bytes of the file's own index, which are
  // at most the file's; a stream it reads as it goes.
  const bool indexed = kind == tKind::Zip || kind == tKind::SevenZip;
  const tBudgetShare index = Share(indexed ? std::min(3 * source.Size(), MostIndexHeld) : 0);
  std::string error;
  const std::unique_ptr<tArchive> archive = tArchive::Open(source, KindFromExtension(place.Name), error);
  if (!archive) {
    Fail(place, kind, 0, error);
    return;
  }
  // The first archive opened counts the programs of every archive inside
  // it too: past MostPrograms in all, the rest are only counted.
  const bool outermost = !ArchiveLimit.Open;
  if (outermost) ArchiveLimit = {.Open = true};
  bool bomb = false;  // crossed the limits in this archive's own entries
  tZipCodeSets zipCodes;
  std::uint64_t skipped = 0;  // entries of kinds not known
  std::uint64_t entries = 0;  // of kinds that are checked
  tArchiveEntry entry;
  while (!Inflated.IsExceeded() && archive->Next(entry, error)) {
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
    const tNesting inner = place.Inside(name);
    const tKind shown = entryKind.value_or(tKind::Prg);
    if (entry.Encrypted) {
      Fail(inner, shown, 0, "encrypted, not checked");
      continue;
    }
    if (entry.Size && *entry.Size > LargestEntry) {
      Fail(inner, shown, 0, "larger than 256 MiB unpacked (" + std::to_string(*entry.Size) + " bytes declared): not checked");
      continue;
    }
    tEntryFile file(*archive, entry.Size, Inflated, place.Depth == 0, bomb);
    // Read whole, the program may be checked on another thread; checked
    // here, it is streamed through the scanner.
    const bool whole =
        Jobs != nullptr && !bare && entryKind == tKind::Prg && entry.Size && *entry.Size <= SmallProgramEntry;
    if (entryKind == tKind::ZipCode && !bare) {
      // Held until the archive's end, when all of its set may have come;
      // counted in the run's memory before it is read.
      const std::uint64_t most = std::min(entry.Size.value_or(LargestContainer), LargestContainer);
      auto share = std::make_unique<tBudgetShare>(Jobs, 2 * most);
      std::vector<std::uint8_t> bytes;
      if (ReadWhole(file, inner, tKind::ZipCode, bytes)) {
        zipCodes.Add(name, std::move(bytes), inner, std::move(share), *this);
      }
    } else if (whole) {
      ReadProgramEntry(file, inner);
    } else {
      Check(file, inner, entryKind, tDetect::Everything);
    }
    if (bomb) {
      Fail(place, kind, archive->SourceBytes(),
           place.Depth == 0 ? "unpacks to more than 100 times its size and over 1 GiB: not read further"
                            : "its file unpacks to more than 100 times its size and over 1 GiB: not read further");
      break;
    }
  }
  zipCodes.CheckAll(place, *this);
  if (entries > MostPrograms) FailTooMany(place, kind, archive->SourceBytes(), entries - MostPrograms);
  if (!Inflated.IsExceeded() && !error.empty()) Fail(place, kind, archive->SourceBytes(), error);
  if (outermost) {
    const std::uint64_t notChecked = ArchiveLimit.NotChecked;
    ArchiveLimit = {};
    if (notChecked > 0) FailTooMany(place, kind, archive->SourceBytes(), notChecked);
  }
  if (skipped > 0) {
    tProgramReport skip = NewReport(place, tKind::Prg);
    skip.Kind = kind;
    skip.Skipped = tSkipReason::NotC64Kind;
    skip.SkippedEntries = skipped;
    Keep(std::move(skip));
  }
}

}  // namespace engine
