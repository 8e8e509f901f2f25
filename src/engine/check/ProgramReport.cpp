/*
 * Answers questions about a finished report: its verdict, its texts and the memory it holds. The
 * Checked functions all choose by whether Unpacked is set, so that counters, hits, load address
 * and name speak of the same program, and the verdict is built on them.
 */
#include "engine/check/ProgramReport.h"

#include "checker/HitCatalogue.h"

namespace kavrocheck {

using namespace scan;

const tSkipTexts& TextsOf(tSkipReason reason) {
  // Indexed by the value of tSkipReason, so the rows must stay in the order of the enum, and a new
  // reason needs its row here and a higher SkipReasons.
  static constexpr tSkipTexts Texts[SkipReasons] = {
      {"not a C64 kind", "not a C64 kind", "not C64 kinds"},
      {"a link to a folder", "link", "links"},
      {"not a regular file", "special file", "special files"},
      {"gone since its folder was listed", "gone", "gone"},
      {"no longer a regular file", "no longer a regular file", "no longer regular files"},
  };
  return Texts[static_cast<std::size_t>(reason)];
}

// Counts capacity, not size, since that is what stays allocated. The first term covers the report
// objects themselves, the part of Unpacked that lies inside them included, so below it just the
// separate buffers are added.
std::uint64_t HeldBytes(const std::vector<tProgramReport>& reports) {
  std::uint64_t bytes = reports.capacity() * sizeof(tProgramReport);
  for (const tProgramReport& report : reports) {
    bytes += report.File.capacity() + report.Error.capacity() + report.UnpackNote.capacity() + report.Note.capacity() +
             report.Hits.capacity() * sizeof(tFoundHit);
    for (const std::string& name : report.Entry) bytes += sizeof(std::string) + name.capacity();
    if (report.Unpacked) {
      bytes += report.Unpacked->Hits.capacity() * sizeof(tFoundHit) + report.Unpacked->Program.capacity();
    }
  }
  return bytes;
}

tVerdict VerdictOf(const tProgramReport& report) {
  // Tested before the counters: a report that failed with all counters at zero would otherwise
  // pass for None.
  if (!report.Error.empty()) return tVerdict::Error;
  return VerdictOf(CheckedCounters(report));
}

// The reference points into report, so it must not outlive it or a change of its Unpacked.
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
  // One incompatible hit outweighs any number of compatible ones: 1 and 50 still give
  // Incompatible.
  if (c[IncompatibleCalls] + c[IncompatibleAddresses] > 0) return tVerdict::Incompatible;
  if (c[CompatibleCalls] + c[CompatibleAddresses] + c[ZeroPageHits] > 0) return tVerdict::Compatible;
  return tVerdict::None;
}

std::string_view VerdictName(tVerdict verdict) {
  switch (verdict) {
    case tVerdict::Incompatible: return "incompatible";
    case tVerdict::Compatible: return "compatible";
    case tVerdict::None: return "none";
    case tVerdict::Error: return "error";
  }
  // Reached just for a value outside the enum.
  return "error";
}

namespace {

// The reference tables keep their names as kavroscan has always printed
// them, misspellings too; reports for people spell them right.
std::string_view SpelledRight(std::string_view name) {
  if (name == "CHRIN vecotr high") return "CHRIN vector high";
  return name;
}

}  // namespace

tHitFacts FactsOf(const tHit& hit) {
  return {MnemonicOf(hit), hit.Operand, hit.Lookup == tLookup::ZeroPage, SpelledRight(NameOf(hit)), hit.Compatible};
}

// Offsets count the two load address bytes, hence the 2 taken off: load $0801 and offset 2 give
// $0801. The cast wraps at 64 KiB, so load $FFFF and offset 3 give $0000.
std::uint16_t AddressOf(std::optional<std::uint16_t> load, std::uint64_t offset) {
  return static_cast<std::uint16_t>(load.value_or(0) + offset - 2);
}

std::string Location(const tProgramReport& report) {
  std::string text = report.File;
  for (const std::string& name : report.Entry) {
    text += ": ";
    text += name;
  }
  return text;
}

}  // namespace kavrocheck
