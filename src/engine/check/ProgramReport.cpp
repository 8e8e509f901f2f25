#include "engine/check/ProgramReport.h"

#include "checker/HitCatalogue.h"

namespace kavrocheck {

using namespace scan;

std::uint64_t HeldBytes(const std::vector<tProgramReport>& reports) {
  std::uint64_t bytes = reports.capacity() * sizeof(tProgramReport);
  for (const tProgramReport& report : reports) {
    bytes += report.File.capacity() + report.Error.capacity() + report.UnpackNote.capacity() +
             report.Hits.capacity() * sizeof(tFoundHit);
    for (const std::string& name : report.Entry) bytes += sizeof(std::string) + name.capacity();
    if (report.Unpacked) bytes += report.Unpacked->Hits.capacity() * sizeof(tFoundHit);
  }
  return bytes;
}

tVerdict VerdictOf(const tProgramReport& report) {
  if (!report.Error.empty()) return tVerdict::Error;
  return VerdictOf(report.Unpacked ? report.Unpacked->Counters : report.Counters);
}

tVerdict VerdictOf(const tHitCounters& c) {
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
  return "error";
}

tHitFacts FactsOf(const tHit& hit) {
  return {MnemonicOf(hit), hit.Operand, hit.Lookup == tLookup::ZeroPage, NameOf(hit), hit.Compatible};
}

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
