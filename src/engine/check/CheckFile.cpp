#include "engine/check/CheckFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>

#include "checker/Scanner.h"
#include "engine/archives/Archive.h"
#include "engine/archives/MemoryFile.h"
#include "engine/check/CodePlaces.h"
#include "engine/check/InputCheck.h"
#include "engine/check/KeepingSink.h"
#include "engine/check/ProgramNotes.h"
#include "engine/check/Unpacking.h"
#include "engine/containers/Containers.h"
#include "engine/containers/ZipCode.h"

namespace engine {

using checker::tHitReporter;
using os::ErrorText;
using os::tInputFile;
using os::tInputs;

namespace {

constexpr std::size_t StreamBlock = std::size_t{64} * 1024;
constexpr std::string_view OutOfMemoryText = "out of memory: not checked";
constexpr std::size_t TinyProgram = 256;

void SetLoad(tProgramReport& report, std::span<const std::uint8_t> firstBytes) {
  if (firstBytes.size() >= 2) report.Load = static_cast<std::uint16_t>(firstBytes[0] | (firstBytes[1] << 8));
}

// The share of the budget for reading a file of this size whole: the
// bytes and, at most as many again, the program being checked.
std::uint64_t ShareFor(const tInputFile& file) {
  return 2 * std::min<std::uint64_t>(file.Size() == 0 ? LargestContainer : file.Size(), LargestContainer);
}
// The programs a row stands for: one, or those a container's row past its
// limit did not check; none for entries skipped.
std::uint64_t ProgramsIn(const tProgramReport& report) {
  if (report.Skipped) return 0;
  return report.NotChecked > 0 ? report.NotChecked : 1;
}

// Room for the whole file when its size is known; a stream grows.
std::size_t RoomFor(const tInputFile& file) {
  return file.Size() == 0 ? StreamBlock : static_cast<std::size_t>(std::min(file.Size(), LargestContainer)) + 1;
}

}  // namespace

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

tInputCheck::tInputCheck(const tWorkItem& item, const tCheckOptions& options, tWorkerState& state,
                         tProgramJobs* jobs)
    : Item(item),
      Options(options),
      State(state),
      Jobs(jobs),
      Allowance(std::make_shared<tUnpackAllowance>(options.TotalUnpackCycles)),
      Memory(std::make_shared<tFileMemory>(MemoryForRows(options),
                                           jobs != nullptr ? &jobs->HeldByFiles() : nullptr)) {}

void tInputCheck::Check(tInputFile& source, const tNesting& place, std::optional<tKind> kind, tDetect detect) {
  if (!kind) {
    Detect(source, place, detect);
  } else if (*kind == tKind::Prg) {
    if (!LeftOut()) KeepChecked(Stream(source, place, {}));
  } else if (IsArchive(*kind) && (*kind != tKind::SevenZip || source.Seekable())) {
    CheckArchive(source, place, *kind);
  } else {
    // C64 containers, and a 7z that arrives as a stream: 7z seeks, so it
    // is read from memory, when it fits.
    ReadAndCheck(source, place, *kind);
  }
}

void tInputCheck::Fail(const tNesting& place, tKind kind, std::uint64_t size, std::string error) {
  tProgramReport report = NewReport(place, kind);
  report.Size = size;
  report.Error = std::move(error);
  Keep(std::move(report));
}

void tInputCheck::FailTooMany(const tNesting& place, tKind kind, std::uint64_t size, std::uint64_t notChecked) {
  tProgramReport report = NewReport(place, kind);
  report.Size = size;
  report.Error = TooManyProgramsText(notChecked);
  report.NotChecked = notChecked;
  Keep(std::move(report));
}

bool tInputCheck::PastLimit(const tProgramReport* report) {
  if (!ArchiveLimit.Open) return false;
  // A container's row past its own limit, or entries skipped, are not
  // programs: they count as what they stand for.
  const bool program = report == nullptr || (report->NotChecked == 0 && !report->Skipped);
  if (!ArchiveLimit.Past && program && ArchiveLimit.Programs >= MostPrograms) ArchiveLimit.Past = true;
  if (ArchiveLimit.Past) {
    ArchiveLimit.NotChecked += report == nullptr ? 1 : ProgramsIn(*report);
    return true;
  }
  if (program) ++ArchiveLimit.Programs;
  return false;
}

bool tInputCheck::LeftOut(const tProgramReport* report) {
  if (OutOfRoom) {
    LeftOutForRoom += report == nullptr ? 1 : ProgramsIn(*report);
    return true;
  }
  return PastLimit(report);
}

bool tInputCheck::Hold(std::uint64_t bytes, const tProgramReport* report) {
  if (Memory->TryUse(bytes)) return true;
  if (Jobs != nullptr && Memory->HasReserved()) {
    Jobs->WaitForAll();
    if (Memory->TryUse(bytes)) return true;
  }
  OutOfRoom = true;
  LeftOutForRoom += report == nullptr ? 1 : ProgramsIn(*report);
  return false;
}

void tInputCheck::Keep(tProgramReport&& row) {
  if (!LeftOut(&row)) KeepChecked(std::move(row));
}

void tInputCheck::KeepChecked(tProgramReport&& row) {
  const std::uint64_t bytes = RowBytes(row);
  if (Jobs != nullptr) Jobs->WaitForRoom(bytes);
  if (Hold(bytes, &row)) Found.push_back(std::move(row));
}

void tInputCheck::Finish() {
  if (!OutOfRoom) return;
  tProgramReport report = NewReport({{}, Item.Path, 0}, Item.Kind.value_or(tKind::Prg));
  report.Error = NeedsMoreMemoryText(Options);
  report.NotChecked = LeftOutForRoom;
  Found.push_back(std::move(report));  // past the budget by its few bytes
}

std::uint64_t tInputCheck::MostRowBytes(const tProgramReport& report, std::span<const std::uint8_t> bytes) const {
  // Notes, the code summary and its bar, an unpacked program's report.
  constexpr std::uint64_t Extras = 4096;
  const bool runs = RunsWhenChecked(bytes, Options);
  std::uint64_t most = RowBytes(report) + Extras;
  // At most a hit at each byte, of the file and of what it unpacks to.
  if (Options.KeepHits) most += sizeof(tFoundHit) * (bytes.size() + (runs ? LargestRunnable : 0));
  if (Options.KeepUnpacked && runs) most += 2 * LargestRunnable;
  return most;
}

tProgramReport tInputCheck::NewReport(const tNesting& place, tKind kind) const {
  tProgramReport report;
  report.File = Item.Path;
  report.Entry = place.Entry;
  report.Kind = kind;
  report.Type = kind == tKind::Prg ? "PRG" : "";
  return report;
}

void tInputCheck::AddProgram(tProgramReport&& report, std::vector<std::uint8_t>&& bytes) {
  if (LeftOut(&report)) return;  // never checked
  if (!report.Error.empty()) {
    KeepChecked(std::move(report));
    return;
  }
  if (Jobs != nullptr) {
    const std::uint64_t cycles = RunCyclesOf(report, bytes, Options);
    const std::uint64_t bound = MostRowBytes(report, bytes);
    Jobs->WaitForRoom(RowBytes(report));
    // A tiny program that does not run costs less to check than to send:
    // a container of 100,000 empty ones holds only its rows.
    const bool roomy = Memory->TryReserve(bound);
    const bool send = roomy && (cycles > 0 ? Allowance->TryReserve(cycles) : bytes.size() > TinyProgram);
    if (send) {
      const std::size_t row = Found.size();
      Found.emplace_back();
      tProgramJob job{row, std::move(report), std::move(bytes), Allowance, cycles > 0};
      job.Memory = Memory;
      job.MemoryBound = bound;
      Jobs->Add(std::move(job));
      return;
    }
    if (roomy) Memory->Settle(bound, 0);
    // Too little left for a whole budget: what it gets is what the jobs
    // before it leave. Too little memory for the most it may hold: whether
    // it fits is told by what those before it hold.
    if (cycles > 0 || !roomy) Jobs->WaitForAll();
  }
  tProgramJob here{0, std::move(report), std::move(bytes), Allowance, false};
  CheckProgramJob(here, Options);
  if (Hold(RowBytes(here.Report), &here.Report)) Found.push_back(std::move(here.Report));
}

bool tInputCheck::ReserveHere(const tProgramReport& report, std::span<const std::uint8_t> program) {
  if (Jobs == nullptr) return false;
  const std::uint64_t cycles = RunCyclesOf(report, program, Options);
  if (cycles == 0) return false;
  if (Allowance->TryReserve(cycles)) return true;
  Jobs->WaitForAll();
  return false;
}

// A plain program file, through the scanner in blocks: memory stays the
// same whatever its size. prefix: bytes already read from it.
tProgramReport tInputCheck::Stream(tInputFile& file, const tNesting& place, std::span<const std::uint8_t> prefix) {
  tProgramReport report = NewReport(place, tKind::Prg);
  // Hits past what the file's memory holds make the row one that does not
  // fit; they are not kept.
  const std::uint64_t most = MemoryForRows(Options) / sizeof(tFoundHit) + 1;
  tKeepingSink sink(report.Hits, Options,
                    static_cast<std::size_t>(std::min<std::uint64_t>(most, std::numeric_limits<std::size_t>::max())));
  tHitReporter reporter(sink, Options.Mode);
  checker::tStreamScanner scanner(reporter);
  // The file's start, all of it when it is small enough to run.
  State.Head.clear();
  // Else enough to tell a container under a program's name.
  const std::size_t keep =
      Options.Unpack || Options.Trace ? std::max(LargestRunnable + 1, ContentWindow) : ContentWindow;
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
  if (!NoteProgramFile(report, State.Head)) return report;
  if (report.Size <= LargestRunnable) {
    RunProgram(report, State.Head, Options, *Allowance, ReserveHere(report, State.Head));
  } else {
    LeaveUntraced(report, Options);  // more than memory holds: it never runs as it is
  }
  return report;
}

// Each program of a C64 container held in memory.
void tInputCheck::CheckContainer(std::span<const std::uint8_t> bytes, const tNesting& place, tKind kind) {
  if (place.Depth >= DeepestNesting) {
    Fail(place, kind, bytes.size(), "nested deeper than 8 containers: not read");
    return;
  }
  std::uint64_t found = 0;
  const std::string problem = ReadContainer(kind, bytes, place.Name, [&](tFoundProgram&& program) {
    if (++found > MostPrograms) return;
    AddProgram(ContainerReport(place, kind, program), std::move(program.Bytes));
  });
  if (found > MostPrograms) FailTooMany(place, kind, bytes.size(), found - MostPrograms);
  if (!problem.empty()) Fail(place, kind, bytes.size(), problem);
}

tProgramReport tInputCheck::ContainerReport(const tNesting& place, tKind kind, const tFoundProgram& program) const {
  tProgramReport report = NewReport(place, kind);
  report.Entry.push_back(program.Name);
  report.Type = program.Type;
  report.Note = program.Note;
  if (!program.Error.empty()) {
    report.Size = program.Bytes.size();
    report.Error = program.Error;
  }
  return report;
}

// Reads a container whole; false, with its error reported, when it cannot
// be read or is too large for its kind.
bool tInputCheck::ReadWhole(tInputFile& file, const tNesting& place, tKind kind, std::vector<std::uint8_t>& bytes) {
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

void tInputCheck::ReadAndCheck(tInputFile& file, const tNesting& place, tKind kind) {
  const tBudgetShare share = Share(ShareFor(file));
  std::vector<std::uint8_t> bytes;
  if (!ReadWhole(file, place, kind, bytes)) return;
  if (kind == tKind::SevenZip) {
    tMemoryFile memory(bytes);
    CheckArchive(memory, place, kind);
    return;
  }
  CheckContainer(bytes, place, kind);
}

// Bytes of no known kind: the first of them tell.
void tInputCheck::Detect(tInputFile& file, const tNesting& place, tDetect detect) {
  const tBudgetShare share = Share(ShareFor(file));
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
  if (LeftOut()) return;
  if (!whole) {
    KeepChecked(Stream(file, place, bytes));
    return;
  }
  tProgramReport report = NewReport(place, tKind::Prg);
  ScanProgram(report, bytes, Options, *Allowance, ReserveHere(report, bytes));
  KeepChecked(std::move(report));
}

void CheckProgramJob(tProgramJob& job, const tCheckOptions& options) {
  try {
    ScanProgram(job.Report, job.Bytes, options, *job.Allowance, job.Reserved);
  } catch (const std::bad_alloc&) {
    job.Report.Hits = std::vector<tFoundHit>();
    job.Report.Unpacked.reset();
    job.Report.Counters = {};
    job.Report.UnpackNote.clear();
    job.Report.Code.reset();
    job.Report.Error = OutOfMemoryText;
  }
  // Freed, not only emptied (= {} would keep the capacity): a checked job
  // waits for the rest of its file.
  job.Bytes = std::vector<std::uint8_t>();
  if (job.Memory) job.Memory->Settle(job.MemoryBound, RowBytes(job.Report));
}

std::string NeedsMoreMemoryText(const tCheckOptions& options) {
  return "needs more than " + std::to_string(options.Memory >> 20) + " MiB: not checked";
}

void ScanProgram(tProgramReport& report, std::span<const std::uint8_t> bytes, const tCheckOptions& options,
                 tUnpackAllowance& allowance, bool reserved) {
  tKeepingSink sink(report.Hits, options);
  tHitReporter reporter(sink, options.Mode);
  checker::ScanBytes(bytes, reporter);
  report.Counters = reporter.Counters;
  report.Size = bytes.size();
  SetLoad(report, bytes);
  // Too short to run, and so never reserved for.
  if (!NoteProgramFile(report, bytes)) return;
  RunProgram(report, bytes, options, allowance, reserved);
}

bool NoteProgramFile(tProgramReport& report, std::span<const std::uint8_t> start) {
  // A container's programs are what the container says they are.
  if (report.Kind != tKind::Prg) return true;
  if (report.Size < 2) {
    report.Error = TooShortText;
    report.Counters = {};
    report.Hits.clear();
    return false;
  }
  report.Note = ProgramNotes(start.first(std::min(start.size(), ContentWindow)), report.Size);
  return true;
}

namespace {

// A Zip-Code set named by one of its files: every part found beside it,
// read whole within one container's limit, and checked as one disk.
void CheckZipCodeSet(tInputs& inputs, const tWorkItem& item, tInputCheck& checker, const tNesting& top) {
  std::array<std::unique_ptr<tInputFile>, ZipCodeParts> files;
  std::uint64_t total = 0;
  for (unsigned part = 1; part <= ZipCodeParts; ++part) {
    const std::string path = ZipCodeSibling(item.Path, part);
    // Only the file named is opened as named files are: a part beside it
    // that is a FIFO must not block the run.
    if (const int error = inputs.Open(path, item.Walked || path != item.Path, files[part - 1]); error != 0) {
      if (error == ENOENT) continue;  // the set says what it misses
      checker.Fail(top, tKind::ZipCode, 0, "cannot open " + path + ": " + ErrorText(error));
      return;
    }
    if (files[part - 1]->Type() != os::tOpenedType::RegularFile) {
      checker.Fail(top, tKind::ZipCode, 0, path + ": not a regular file");
      return;
    }
    total += files[part - 1]->Size();
  }
  if (total > LargestContainer) {
    checker.Fail(top, tKind::ZipCode, 0, "a Zip-Code set larger than 16 MiB: not read");
    return;
  }
  // The parts, and the set made of them.
  const tBudgetShare share = checker.Share(2 * total + 64);
  std::array<std::optional<std::vector<std::uint8_t>>, ZipCodeParts> parts;
  std::uint64_t read = 0;
  for (unsigned part = 1; part <= ZipCodeParts; ++part) {
    if (!files[part - 1]) continue;
    tInputFile& file = *files[part - 1];
    std::vector<std::uint8_t> bytes;
    if (const int error = ReadUpTo(file, LargestContainer - read, bytes); error != 0) {
      checker.Fail(top, tKind::ZipCode, bytes.size(), ZipCodeSibling(item.Path, part) + ": " + file.Describe(error));
      return;
    }
    read += bytes.size();
    if (read > LargestContainer) {  // grown since it was opened
      checker.Fail(top, tKind::ZipCode, 0, "a Zip-Code set larger than 16 MiB: not read");
      return;
    }
    parts[part - 1] = std::move(bytes);
    files[part - 1].reset();
  }
  const std::vector<std::uint8_t> set = ZipCodeSet(parts);
  parts = {};
  tMemoryFile memory(set);
  checker.StartInflation(set.size());
  checker.Check(memory, top, tKind::ZipCode, item.Detect);
}

std::vector<tProgramReport> CheckItem(tInputs& inputs, const tWorkItem& item, const tCheckOptions& options,
                                      tWorkerState& state, tProgramJobs* jobs) {
  tInputCheck checker(item, options, state, jobs);
  const tNesting top{{}, item.Path, 0};
  const tKind shown = item.Kind.value_or(tKind::Prg);
  if (!item.Error.empty()) {
    checker.Fail(top, shown, 0, item.Error);
    return std::move(checker.Found);
  }
  const auto skipped = [&](tSkipReason why) {
    tProgramReport skip;
    skip.File = item.Path;
    skip.Skipped = why;
    return std::vector<tProgramReport>{std::move(skip)};
  };
  if (item.Skip) return skipped(*item.Skip);
  if (item.Kind == tKind::ZipCode && !item.StandardInput) {
    CheckZipCodeSet(inputs, item, checker, top);
    checker.Finish();
    return std::move(checker.Found);
  }
  std::unique_ptr<tInputFile> file;
  if (item.StandardInput) {
    file = inputs.StandardInput();
  } else if (const int error = inputs.Open(item.Path, item.Walked, file); error != 0) {
    // A file that went away after its folder was listed is no failure.
    if (item.Walked && error == ENOENT) return skipped(tSkipReason::Gone);
    checker.Fail(top, shown, 0, "cannot open: " + ErrorText(error));
    return std::move(checker.Found);
  }
  switch (file->Type()) {
    case os::tOpenedType::CharacterDevice:
      checker.Fail(top, shown, 0, std::string(CharacterDeviceText));
      return std::move(checker.Found);
    case os::tOpenedType::BlockDevice:
      checker.Fail(top, shown, 0, std::string(BlockDeviceText));
      return std::move(checker.Found);
    case os::tOpenedType::Stream:
      if (item.Walked) return skipped(tSkipReason::NoLongerRegular);
      break;
    case os::tOpenedType::RegularFile: break;
  }
  checker.StartInflation(file->Size());
  checker.Check(*file, top, item.Kind, item.Detect);
  checker.Finish();
  return std::move(checker.Found);
}

}  // namespace

std::vector<tProgramReport> CheckFile(tInputs& inputs, const tWorkItem& item, const tCheckOptions& options,
                                      tWorkerState& state, tProgramJobs* jobs) {
  // No input may end the run: memory it cannot have makes it an error row.
  try {
    return CheckItem(inputs, item, options, state, jobs);
  } catch (const std::bad_alloc&) {
    if (jobs != nullptr) jobs->DropRowsFrom(0);
    state.Block = std::vector<std::uint8_t>();  // freed, not only emptied
    state.Head = std::vector<std::uint8_t>();
    tProgramReport failed;
    failed.File = item.Path;
    failed.Kind = item.Kind.value_or(tKind::Prg);
    failed.Type = failed.Kind == tKind::Prg ? "PRG" : "";
    failed.Error = OutOfMemoryText;
    return {std::move(failed)};
  }
}

}  // namespace engine
