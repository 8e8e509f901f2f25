/*
 * Answers questions about a finished program report: its verdict, how far the code map bears that
 * out, whether it is to be shown, and roughly what memory it holds. The Checked functions pick the
 * unpacked program's values over the file's own, and the verdict and confidence are worked out
 * through them. CountersBehind ties each verdict to its counters for both, so the two cannot
 * disagree on which hits matter. The rest turns enum values, hits and places into text or
 * addresses.
 */
#include "engine/model/ProgramReport.h"

#include <span>

#include "checker/HitCatalogue.h"

namespace engine {

using namespace checker;

namespace {

// The counters of the hits that make a verdict: any incompatible hit makes
// a program incompatible, else any compatible one compatible.
std::span<const tCounter> CountersBehind(tVerdict verdict) {
  // Static, because the returned span points into these arrays after the function has ended.
  static constexpr tCounter Incompatible[] = {IncompatibleCalls, IncompatibleAddresses};
  static constexpr tCounter Compatible[] = {CompatibleCalls, CompatibleAddresses, ZeroPageHits};
  if (verdict == tVerdict::Incompatible) return Incompatible;
  if (verdict == tVerdict::Compatible) return Compatible;
  // No counters stand behind None or Error; ConfidenceOf takes the empty span as "no confidence".
  return {};
}

std::uint64_t SumOf(const tHitCounters& counters, std::span<const tCounter> which) {
  std::uint64_t sum = 0;
  for (const tCounter counter : which) sum += counters[counter];
  return sum;
}

}  // namespace

const tSkipTexts& TextsOf(tSkipReason reason) {
  // Indexed by the reason's value, so the rows must keep the order of tSkipReason. A new reason
  // needs its row here and a higher SkipReasons.
  static constexpr tSkipTexts Texts[SkipReasons] = {
      {"not a C64 kind", "not a C64 kind", "not C64 kinds"},
      {"a link to a folder", "link", "links"},
      {"not a regular file", "special file", "special files"},
      {"gone since its folder was listed", "gone", "gone"},
      {"no longer a regular file", "no longer a regular file", "no longer regular files"},
      {"part of a Zip-Code set that is not read", "Zip-Code part", "Zip-Code parts"},
  };
  return Texts[static_cast<std::size_t>(reason)];
}

namespace {

// What the allocator takes for a block of this many bytes beside them.
constexpr std::uint64_t BlockOverhead = 16;
// Nothing is allocated for nothing; 100 bytes count as 116.
std::uint64_t BlockOf(std::uint64_t bytes) { return bytes == 0 ? 0 : bytes + BlockOverhead; }
// A string's own bytes, when they do not fit inside it.
std::uint64_t HeapOf(const std::string& text) { return text.capacity() > 15 ? BlockOf(text.capacity() + 1) : 0; }

}  // namespace

// Counts capacities, not sizes, since spare room is held too: space for 1,000 hits of eight bytes
// counts as 8,016 bytes.
std::uint64_t RowBytes(const tProgramReport& report) {
  // Twice the report itself: the rows of a file are a vector that grows by
  // doubling.
  std::uint64_t bytes = 2 * sizeof(tProgramReport) + HeapOf(report.File) + HeapOf(report.Type) +
                        HeapOf(report.Error) + HeapOf(report.UnpackNote) + HeapOf(report.Note) +
                        BlockOf(report.Hits.capacity() * sizeof(tFoundHit)) +
                        (report.Code ? BlockOf(sizeof(tCodeSummary) + 16) + BlockOf(report.Code->Bar.capacity()) : 0);
  bytes += BlockOf(report.Entry.capacity() * sizeof(std::string));
  for (const std::string& name : report.Entry) bytes += HeapOf(name);
  // The unpacked report's fixed fields lie inside the optional and are already in
  // sizeof(tProgramReport); only its two vectors' blocks are added.
  if (report.Unpacked) {
    bytes += BlockOf(report.Unpacked->Hits.capacity() * sizeof(tFoundHit)) + BlockOf(report.Unpacked->Program.capacity());
  }
  return bytes;
}

std::uint64_t HeldBytes(const std::vector<tProgramReport>& reports) {
  std::uint64_t bytes = 0;
  for (const tProgramReport& report : reports) bytes += RowBytes(report);
  return bytes;
}

// An error outranks any counts the row may carry. When only code counts, an untraced program gets
// None however many hits it has, and hits inside operands are left out.
tVerdict VerdictOf(const tProgramReport& report) {
  if (!report.Error.empty()) return tVerdict::Error;
  if (report.CountOnlyCode) return report.Code ? VerdictOf(report.Code->Code) : tVerdict::None;
  return VerdictOf(CheckedCounters(report));
}

std::optional<tConfidence> ConfidenceOf(const tProgramReport& report) {
  const tVerdict verdict = VerdictOf(report);
  const std::span<const tCounter> behind = CountersBehind(verdict);
  if (behind.empty()) return std::nullopt;
  // Without a code map the hits can be neither borne out nor refuted.
  if (!report.Code) return tConfidence::Unconfirmed;
  if (SumOf(report.Code->Code, behind) > 0) return tConfidence::Confirmed;
  // With three hits behind the verdict, three inside operands contradict it, while two leave it
  // unconfirmed. The sums cannot both be 0 here, as the verdict itself needed a hit.
  const bool allInOperands = SumOf(report.Code->Operand, behind) == SumOf(CheckedCounters(report), behind);
  return allInOperands ? tConfidence::Contradicted : tConfidence::Unconfirmed;
}

std::string_view ConfidenceName(tConfidence confidence) {
  switch (confidence) {
    case tConfidence::Confirmed: return "confirmed";
    case tConfidence::Unconfirmed: return "unconfirmed";
    case tConfidence::Contradicted: return "contradicted";
  }
  return "unconfirmed";
}

// Each set holds one bit per enum value, so a verdict or confidence is chosen when the bit at its
// number is set.
bool tShownVerdicts::Shows(const tProgramReport& report) const {
  if (Confidences != 0) {
    const std::optional<tConfidence> confidence = ConfidenceOf(report);
    const bool chosen = confidence && (Confidences & (1u << static_cast<unsigned>(*confidence))) != 0;
    // Confidences alone: the rows with one of them.
    if (Verdicts == 0) return chosen;
    // Rows without a confidence (None, Error) are not narrowed; their verdict alone decides below.
    if (confidence && !chosen) return false;
  }
  return (Verdicts & (1u << static_cast<unsigned>(VerdictOf(report)))) != 0;
}

// Returns a reference into the report, which must outlive its use; the same holds for CheckedHits.
const tHitCounters& CheckedCounters(const tProgramReport& report) {
  return report.Unpacked ? report.Unpacked->Counters : report.Counters;
}

const std::vector<tFoundHit>& CheckedHits(const tProgramReport& report) {
  return report.Unpacked ? report.Unpacked->Hits : report.Hits;
}

std::optional<std::uint16_t> CheckedLoad(const tProgramReport& report) {
  return report.Unpacked ? std::optional<std::uint16_t>(report.Unpacked->Load) : report.Load;
}

std::string_view CheckedName(const tProgramReport& report) { return report.Unpacked ? "unpacked" : "file"; }

tVerdict VerdictOf(const tHitCounters& c) {
  // The order decides: one incompatible hit outweighs any number of compatible ones, so
  // Incompatible must be tried first.
  for (const tVerdict verdict : {tVerdict::Incompatible, tVerdict::Compatible}) {
    if (SumOf(c, CountersBehind(verdict)) > 0) return verdict;
  }
  return tVerdict::None;
}

std::string_view VerdictName(tVerdict verdict) {
  switch (verdict) {
    case tVerdict::Incompatible: return "incompatible";
    case tVerdict::Compatible: return "compatible";
    case tVerdict::None: return "none";
    case tVerdict::Error: return "error";
  }
  return "error";
}

namespace {

// The reference tables keep their names as kavroscan has always printed
// them, misspellings too; reports for people spell them right.
std::string_view SpelledRight(std::string_view name) {
  // Matches the whole name exactly; correcting the table's spelling would simply make this line do
  // nothing.
  if (name == "CHRIN vecotr high") return "CHRIN vector high";
  return name;
}

}  // namespace

tHitFacts FactsOf(const tHit& hit) {
  return {MnemonicOf(hit), hit.Operand, hit.Lookup == tLookup::ZeroPage, SpelledRight(NameOf(hit)), hit.Compatible};
}

// Offsets include the two-byte load address, hence the 2: loaded at $0801, offset 2 is $0801 and
// offset 5 is $0804. The cast wraps past $FFFF to $0000, as 16-bit addresses do. Without a load
// address, counting starts at 0.
std::uint16_t AddressOf(std::optional<std::uint16_t> load, std::uint64_t offset) {
  return static_cast<std::uint16_t>(load.value_or(0) + offset - 2);
}

// Entries follow from the outermost in, as "a.zip: b.d64: GAME"; a file outside any container
// gives its path alone.
std::string Location(const tProgramReport& report) {
  std::string text = report.File;
  for (const std::string& name : report.Entry) {
    text += ": ";
    text += name;
  }
  return text;
}

}  // namespace engine
