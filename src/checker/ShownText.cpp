/*
 * Walks text one UTF-8 sequence at a time and escapes or reports what is malformed or a control
 * code. The decoder gives 0 for a malformed start, and the escaping loop then steps over a single
 * byte, so decoding resumes at the next one. Both escaping functions share that loop and differ
 * only in their predicate.
 */
#include "checker/ShownText.h"

#include "checker/NumToStr.h"

namespace checker {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 15];
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// U+0080-U+009F, which terminals take for control codes as well.
bool IsC1(std::string_view text, std::size_t at, std::size_t length) {
  // The sequence is known to be well-formed, so its second byte is at least 0x80 and only the
  // upper bound needs a test.
  return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

template <class tUnsafe>
std::string Escaped(std::string_view text, tUnsafe unsafe) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0 || unsafe(text, at, length)) {
      // An unsafe sequence is escaped whole: U+0085 becomes \xC2\x85.
      for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k) {
        AppendEscaped(out, static_cast<unsigned char>(text[at + k]));
      }
      at += length == 0 ? 1 : length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

bool UnsafeToShow(std::string_view text, std::size_t at, std::size_t length) {
  return (length == 1 && IsControl(static_cast<unsigned char>(text[at]))) || IsC1(text, at, length);
}

}  // namespace

// at must be less than text.size(), because the lead byte is read unchecked.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned minimum;
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits, 0x1F for two bytes and 0x07 for four. C2 85 gives 2,
  // then (2 << 6) | 5 = 0x85.
  unsigned code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode's last.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool NeedsShowing(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0 || UnsafeToShow(text, at, length)) return true;
    at += length;
  }
  return false;
}

std::string ShownText(std::string_view text) { return Escaped(text, UnsafeToShow); }

std::string WithInvalidUtf8Shown(std::string_view text) {
  return Escaped(text, [](std::string_view, std::size_t, std::size_t) { return false; });
}

}  // namespace checker
