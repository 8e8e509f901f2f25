#include "engine/reports/JsonReport.h"

namespace kavrocheck {

using namespace kavroscan;

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendField(std::string& out, std::string_view name) {
  if (out.back() != '{') out += ", ";
  out += '"';
  out += name;
  out += "\": ";
}

void AppendCounts(std::string& out, const tHitCounters& counters) {
  static constexpr std::pair<tCounter, std::string_view> Counts[] = {
      {IncompatibleCalls, "incompatible_calls"},
      {IncompatibleAddresses, "incompatible_addresses"},
      {CompatibleCalls, "compatible_calls"},
      {CompatibleAddresses, "compatible_addresses"},
      {ZeroPageHits, "zero_page"},
  };
  for (const auto& [counter, name] : Counts) {
    AppendField(out, name);
    out += std::to_string(counters[counter]);
  }
}

void AppendHits(std::string& out, const std::vector<tFoundHit>& hits, std::optional<std::uint16_t> load) {
  AppendField(out, "hits");
  out += '[';
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const tFoundHit& found = hits[i];
    const tHitFacts facts = FactsOf(*found.Hit);
    if (i > 0) out += ", ";
    out += "{\"offset\": " + std::to_string(found.Offset) +
           ", \"address\": " + std::to_string(AddressOf(load, found.Offset)) + ", \"mnemonic\": ";
    AppendJsonString(out, facts.Mnemonic);
    out += ", \"operand\": " + std::to_string(facts.Operand) + ", \"name\": ";
    AppendJsonString(out, facts.Name);
    out += facts.Compatible ? ", \"compatible\": true}" : ", \"compatible\": false}";
  }
  out += ']';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

void tJsonReport::Program(const tProgramReport& report, std::string& out) {
  out += '{';
  AppendField(out, "file");
  AppendJsonString(out, report.File);
  AppendField(out, "entry");
  out += '[';
  for (std::size_t i = 0; i < report.Entry.size(); ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, report.Entry[i]);
  }
  out += ']';
  AppendField(out, "kind");
  AppendJsonString(out, KindName(report.Kind));
  AppendField(out, "type");
  AppendJsonString(out, report.Type);
  AppendField(out, "load");
  out += report.Load ? std::to_string(*report.Load) : "null";
  AppendField(out, "size");
  out += std::to_string(report.Size);
  AppendCounts(out, report.Counters);
  AppendField(out, "verdict");
  AppendJsonString(out, VerdictName(VerdictOf(report)));
  AppendField(out, "error");
  if (report.Error.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, report.Error);
  }
  AppendField(out, "unpacked");
  if (report.Unpacked) {
    const tUnpackedReport& unpacked = *report.Unpacked;
    out += '{';
    AppendField(out, "load");
    out += std::to_string(unpacked.Load);
    AppendField(out, "size");
    out += std::to_string(unpacked.Size);
    AppendField(out, "start");
    out += unpacked.Start ? std::to_string(*unpacked.Start) : "null";
    AppendField(out, "stages");
    out += std::to_string(unpacked.Stages);
    AppendField(out, "cycles");
    out += std::to_string(unpacked.Cycles);
    AppendCounts(out, unpacked.Counters);
    if (WithHits) AppendHits(out, unpacked.Hits, unpacked.Load);
    out += '}';
  } else {
    out += "null";
  }
  AppendField(out, "unpack_note");
  if (report.UnpackNote.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, report.UnpackNote);
  }
  if (WithHits) AppendHits(out, report.Hits, report.Load);
  out += "}\n";
}

}  // namespace kavrocheck
