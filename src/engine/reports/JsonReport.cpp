/*
 * Writes a program report as one JSON object, walking the shared field lists and adding the hit
 * lists by hand. Program opens and closes the object, AppendFields goes through a list, and
 * AppendValue picks the JSON form for each value's type. Commas between fields are decided from
 * the last character written, so the pieces must be appended strictly in order.
 */
#include "engine/reports/JsonReport.h"

#include "checker/ShownText.h"
#include "engine/reports/Base64.h"

namespace engine {

namespace {

// A field that follows its object's opening brace gets no comma. No finished value ends in that
// brace, since a string ends in its quote, so the test cannot mistake one. out must not be empty,
// and name is written without escaping.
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
    // Both types give one element per name in the same order, so "entry_bytes" matches "entry"
    // position by position.
    case tFieldValue::tType::NameBytes:
      out += '[';
      for (std::size_t i = 0; i < value.Names.size(); ++i) {
        if (i > 0) out += ", ";
        if (value.Type == tFieldValue::tType::Names) {
          AppendJsonString(out, value.Names[i]);
        } else {
          AppendJsonNameBytes(out, value.Names[i]);
        }
      }
      out += ']';
      break;
    case tFieldValue::tType::TextBytes: AppendJsonNameBytes(out, value.Text); break;
    case tFieldValue::tType::Thousandths: out += ThousandthsText(value.Number); break;
    case tFieldValue::tType::Counters:
      if (value.Counters == nullptr) {
        out += "null";
        break;
      }
      out += '{';
      for (const tCounterField& counter : CounterFields) {
        AppendField(out, counter.Name);
        out += std::to_string((*value.Counters)[counter.Counter]);
      }
      out += '}';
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

}  // namespace

void tJsonReport::AppendHits(std::string& out, const std::vector<tFoundHit>& hits, std::optional<std::uint16_t> load,
                             bool withOffsets) const {
  AppendField(out, "hits");
  out += '[';
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const tFoundHit& found = hits[i];
    const tHitFacts facts = FactsOf(found.Hit());
    // The index decides, not the end of out, which the drain after the previous hit may have
    // emptied.
    if (i > 0) out += ", ";
    out += "{\"offset\": " + (withOffsets ? std::to_string(found.Offset()) : std::string("null")) +
           ", \"address\": " + std::to_string(AddressOf(load, found.Offset())) + ", \"mnemonic\": ";
    AppendJsonString(out, facts.Mnemonic);
    out += ", \"operand\": " + std::to_string(facts.Operand) + ", \"name\": ";
    AppendJsonString(out, facts.Name);
    out += facts.Compatible ? ", \"compatible\": true, \"place\": " : ", \"compatible\": false, \"place\": ";
    AppendJsonString(out, PlaceText(found.Place()));
    out += '}';
    DrainWhenLarge(out);
  }
  // If the last hit was drained, out is empty here; the bracket gives the next AppendField a last
  // character to look at.
  out += ']';
}

namespace {

// The string's bytes, escaped for JSON; text is well-formed UTF-8.
void AppendUtf8String(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // char may be signed, and then a byte such as 0xC3 would be negative and pass for a control
    // character. Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character
    // are all 0x80 or more and match none of the escaped ones.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  if (checker::IsValidUtf8(text)) {
    AppendUtf8String(out, text);
  } else {
    AppendUtf8String(out, checker::ShownText(text));
  }
}

void AppendJsonNameBytes(std::string& out, std::string_view name) {
  if (checker::IsValidUtf8(name)) {
    out += "null";
    return;
  }
  // The bytes FF 41 give "/0E=". The base64 alphabet has no quote or backslash, so nothing needs
  // escaping.
  out += '"';
  AppendBase64(out, name);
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
    if (WithHits) AppendHits(out, unpacked.Hits, unpacked.Load, true);
    out += '}';
  } else {
    out += "null";
  }
  AppendField(out, UnpackNoteName);
  AppendValue(out, UnpackNoteOf(report));
  AppendFields(out, TrailingFields(), report);
  if (WithHits) {
    const std::optional<std::uint16_t> load = CheckedLoad(report);
    // With an unpacked program, this list writes null for the offsets, while the list inside
    // "unpacked" keeps them.
    AppendHits(out, CheckedHits(report), load, !report.Unpacked);
  }
  out += "}\n";
}

}  // namespace engine
