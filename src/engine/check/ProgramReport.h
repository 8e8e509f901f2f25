// What kavrocheck reports of one program: where it was found, its counts
// and, when asked for, its hits; or why it could not be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/HitCatalogue.h"
#include "checker/HitReporter.h"
#include "engine/containers/Kind.h"

namespace kavrocheck {

// Eight bytes a hit, so that a program of millions of hits keeps them in
// as little memory as can be: the offset and the hit's place in the
// catalogue in one number.
class tFoundHit {
 public:
  tFoundHit(std::uint64_t offset, const scan::tHit& hit)
      : Packed(offset << IndexBits | static_cast<std::uint64_t>(&hit - scan::HitCatalogue.Hits.data())) {}
  // From the program's first byte, load address included.
  std::uint64_t Offset() const { return Packed >> IndexBits; }
  const scan::tHit& Hit() const { return scan::HitCatalogue.Hits[Packed & ((1u << IndexBits) - 1)]; }

 private:
  static constexpr unsigned IndexBits = 16;  // offsets up to 256 TiB
  static_assert(scan::HitCatalogue.Hits.size() <= (1u << IndexBits));
  std::uint64_t Packed;
};

// The program a packed program's decruncher unpacked, scanned as the
// program file it would be saved as.
struct tUnpackedReport {
  std::uint16_t Load = 0;
  std::uint64_t Size = 0;  // the program file's, load address included
  std::optional<std::uint16_t> Start;  // none: started by BASIC's RUN
  unsigned Stages = 0;
  std::uint64_t Cycles = 0;
  scan::tHitCounters Counters{};
  std::vector<tFoundHit> Hits;
  std::vector<std::uint8_t> Program;  // as a program file, when asked to be kept
};

// Why a file found in a walk was not checked.
enum class tSkipReason : std::uint8_t {
  NotC64Kind,       // its extension names no kind that is read
  LinkToFolder,     // never followed
  SpecialFile,      // a FIFO, socket or device: it could block or never end
  Gone,             // removed since its folder was listed
  NoLongerRegular,  // replaced by a special file since its folder was listed
};
inline constexpr std::size_t SkipReasons = 5;
struct tSkipTexts {
  std::string_view Listed;     // "skipped: <this>", for the file's own line
  std::string_view One, Many;  // "1 <one>", "9 <many>", in the summary
};
const tSkipTexts& TextsOf(tSkipReason reason);
// Files skipped for these reasons are named even unless asked for.
inline bool NamedWhenSkipped(tSkipReason reason) {
  return reason == tSkipReason::Gone || reason == tSkipReason::NoLongerRegular;
}

enum class tVerdict : std::uint8_t { Incompatible, Compatible, None, Error };
inline constexpr tVerdict AllVerdicts[] = {tVerdict::Incompatible, tVerdict::Compatible, tVerdict::None,
                                           tVerdict::Error};

// The verdicts whose programs a report prints; all of them unless chosen.
class tShownVerdicts {
 public:
  bool Shows(tVerdict verdict) const { return (Bits & BitOf(verdict)) != 0; }
  void ShowOnly() { Bits = 0; }
  void Show(tVerdict verdict) { Bits |= BitOf(verdict); }

 private:
  static unsigned BitOf(tVerdict verdict) { return 1u << static_cast<unsigned>(verdict); }
  unsigned Bits = 0xF;
};

struct tProgramReport {
  std::string File;                // the host path as given or walked
  std::vector<std::string> Entry;  // names inside containers, outermost first
  tKind Kind = tKind::Prg;
  std::string Type;  // CBM file type, "CHIP", or "" when unknown
  std::optional<std::uint16_t> Load;
  std::uint64_t Size = 0;
  scan::tHitCounters Counters{};
  std::vector<tFoundHit> Hits;
  std::string Error;  // set: the program could not be checked
  std::optional<tUnpackedReport> Unpacked;  // set: it was packed
  std::string UnpackNote;  // run and not packed: why
  std::string Note;        // what makes the program suspect, or ""
  // Set: no program at all; the walked file was skipped, for this reason,
  // or, with SkippedEntries, that many entries of the archive File: Entry.
  std::optional<tSkipReason> Skipped = std::nullopt;
  std::uint64_t SkippedEntries = 0;
  // Set: the error row of a container or archive past its limit of
  // programs, which stands for this many programs not checked.
  std::uint64_t NotChecked = 0;
};

// About the memory that reports hold, for the budgets of reports that wait
// to be written.
std::uint64_t HeldBytes(const std::vector<tProgramReport>& reports);

// An unpacked program's verdict is its program's, and so are the counts
// and hits that reports show first.
tVerdict VerdictOf(const tProgramReport& report);
const scan::tHitCounters& CheckedCounters(const tProgramReport& report);
const std::vector<tFoundHit>& CheckedHits(const tProgramReport& report);
std::optional<std::uint16_t> CheckedLoad(const tProgramReport& report);
std::string_view CheckedName(const tProgramReport& report);  // "file" or "unpacked"
tVerdict VerdictOf(const scan::tHitCounters& counters);
std::string_view VerdictName(tVerdict verdict);

// What a hit shows, taken from the reference tables.
struct tHitFacts {
  std::string_view Mnemonic;
  std::uint16_t Operand;
  bool ZeroPage;
  std::string_view Name;
  bool Compatible;
};
tHitFacts FactsOf(const scan::tHit& hit);

// The C64 address that the instruction at offset is loaded to.
std::uint16_t AddressOf(std::optional<std::uint16_t> load, std::uint64_t offset);

// "games/x.d64: GAME": the file and the entries inside it.
std::string Location(const tProgramReport& report);

}  // namespace kavrocheck
