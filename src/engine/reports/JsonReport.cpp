#include "engine/reports/JsonReport.h"

namespace kavrocheck {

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

void AppendValue(std::string& out, const tFieldValue& value) {
  switch (value.Type) {
    case tFieldValue::tType::Text: AppendJsonString(out, value.Text); break;
    case tFieldValue::tType::Number: out += std::to_string(value.Number); break;
    case tFieldValue::tType::None: out += "null"; break;
    case tFieldValue::tType::Names:
      out += '[';
      for (std::size_t i = 0; i < value.Names.size(); ++i) {
        if (i > 0) out += ", ";
        AppendJsonString(out, value.Names[i]);
      }
      out += ']';
      break;
  }
}

template <class tReport>
void AppendFields(std::string& out, std::span<const tReportField<tReport>> fields, const tReport& report) {
  for (const auto& field : fields) {
    AppendField(out, field.Name);
    AppendValue(out, field.Of(report));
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
  AppendFields(out, ProgramFields(), report);
  AppendField(out, UnpackedName);
  if (report.Unpacked) {
    const tUnpackedReport& unpacked = *report.Unpacked;
    out += '{';
    AppendFields(out, UnpackedFields(), unpacked);
    if (WithHits) AppendHits(out, unpacked.Hits, unpacked.Load);
    out += '}';
  } else {
    out += "null";
  }
  AppendField(out, UnpackNoteName);
  AppendValue(out, UnpackNoteOf(report));
  if (WithHits) AppendHits(out, report.Hits, report.Load);
  out += "}\n";
}

}  // namespace kavrocheck
