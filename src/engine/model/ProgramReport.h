// What kavrocheck reports of one program: where it was found, its counts
// and, when asked for, its hits; or why it could not be checked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/HitCatalogue.h"
#include "checker/HitReporter.h"
#include "engine/model/FileKind.h"
#include "trace/CodeMap.h"

namespace engine {

// Where a hit lies in the program's code.
using trace::tCodePlace;

// Eight bytes a hit, so that a program of millions of hits keeps them in
// as little memory as can be: the offset, where the hit lies in the
// program's code and the hit's place in the catalogue in one number.
class tFoundHit {
 public:
  tFoundHit(std::uint64_t offset, const checker::tHit& hit)
      : Packed(offset << (PlaceBits + IndexBits) | static_cast<std::uint64_t>(&hit - checker::HitCatalogue.Hits.data())) {}
  // From the program's first byte, load address included.
  std::uint64_t Offset() const { return Packed >> (PlaceBits + IndexBits); }
  const checker::tHit& Hit() const { return checker::HitCatalogue.Hits[Packed & ((1u << IndexBits) - 1)]; }
  tCodePlace Place() const { return static_cast<tCodePlace>((Packed >> IndexBits) & ((1u << PlaceBits) - 1)); }
  void SetPlace(tCodePlace place) {
    Packed = (Packed & ~(std::uint64_t{(1u << PlaceBits) - 1} << IndexBits)) |
             std::uint64_t{static_cast<std::uint8_t>(place)} << IndexBits;
  }

 private:
  static constexpr unsigned IndexBits = 16, PlaceBits = 2;  // offsets up to 64 TiB
  static_assert(checker::HitCatalogue.Hits.size() <= (1u << IndexBits));
  std::uint64_t Packed;
};

// How sure a verdict is, by where the hits behind it lie in the code.
enum class tConfidence : std::uint8_t {
  Confirmed,     // one of them is an instruction the program's code reaches
  Unconfirmed,   // none is reached, or the program was not traced
  Contradicted,  // each lies inside another instruction that the code reaches
};
inline constexpr tConfidence AllConfidences[] = {tConfidence::Confirmed, tConfidence::Unconfirmed,
                                                 tConfidence::Contradicted};
std::string_view ConfidenceName(tConfidence confidence);

// The checked program's hits by where they lie in its code map.
struct tCodeSummary {
  checker::tHitCounters Code{};     // hits at the start of a reached instruction
  checker::tHitCounters Operand{};  // hits inside one
  std::uint64_t CodeBytes = 0, Bytes = 0;  // bytes reached as code, of all loaded
  // For the page, when asked for: the program in equal parts, each the
  // share of its bytes reached as code, 0 to 255.
  std::vector<std::uint8_t> Bar;
};

// The program a packed program's decruncher unpacked, scanned as the
// program file it would be saved as.
struct tUnpackedReport {
  std::uint16_t Load = 0;
  std::uint64_t Size = 0;  // the program file's, load address included
  std::optional<std::uint16_t> Start;  // none: started by BASIC's RUN
  unsigned Stages = 0;
  std::uint64_t Cycles = 0;
  checker::tHitCounters Counters{};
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
  ZipCodePart,      // a later part of a Zip-Code set whose first part is no regular file
};
inline constexpr std::size_t SkipReasons = 6;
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


struct tProgramReport {
  std::string File;                // the host path as given or walked
  std::vector<std::string> Entry;  // names inside containers, outermost first
  tKind Kind = tKind::Prg;
  std::string Type;  // CBM file type, "CHIP", or "" when unknown
  std::optional<std::uint16_t> Load;
  std::uint64_t Size = 0;
  checker::tHitCounters Counters{};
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
  // The checked program's code map summed up; none when it was not traced
  // (no entry point, an error, or tracing is off). Held apart: most rows of
  // a hostile container are not traced, and each costs only the pointer.
  std::shared_ptr<const tCodeSummary> Code;
  bool CountOnlyCode = false;  // the verdict counts only hits in code
};

// The verdicts (and confidences) whose programs a report prints; all of
// them unless chosen. Confidences chosen with verdicts narrow those
// verdicts' rows; chosen alone, they choose the rows of any verdict.
class tShownVerdicts {
 public:
  bool Shows(const tProgramReport& report) const;
  void ShowOnly() { Verdicts = 0, Confidences = 0; }
  void Show(tVerdict verdict) { Verdicts |= 1u << static_cast<unsigned>(verdict); }
  void Show(tConfidence confidence) { Confidences |= 1u << static_cast<unsigned>(confidence); }

 private:
  unsigned Verdicts = 0xF;
  unsigned Confidences = 0;  // none: any
};

// About the memory that reports hold, for the run's memory budget: one
// report, and a file's.
std::uint64_t RowBytes(const tProgramReport& report);
std::uint64_t HeldBytes(const std::vector<tProgramReport>& reports);

// An unpacked program's verdict is its program's, and so are the counts
// and hits that reports show first.
tVerdict VerdictOf(const tProgramReport& report);
const checker::tHitCounters& CheckedCounters(const tProgramReport& report);
const std::vector<tFoundHit>& CheckedHits(const tProgramReport& report);
std::optional<std::uint16_t> CheckedLoad(const tProgramReport& report);
std::string_view CheckedName(const tProgramReport& report);  // "file" or "unpacked"
tVerdict VerdictOf(const checker::tHitCounters& counters);
std::string_view VerdictName(tVerdict verdict);
// Of an incompatible or compatible verdict only.
std::optional<tConfidence> ConfidenceOf(const tProgramReport& report);

// What a hit shows, taken from the reference tables.
struct tHitFacts {
  std::string_view Mnemonic;
  std::uint16_t Operand;
  bool ZeroPage;
  std::string_view Name;
  bool Compatible;
};
tHitFacts FactsOf(const checker::tHit& hit);

// The C64 address that the instruction at offset is loaded to.
std::uint16_t AddressOf(std::optional<std::uint16_t> load, std::uint64_t offset);

// "games/x.d64: GAME": the file and the entries inside it.
std::string Location(const tProgramReport& report);

}  // namespace engine
