// Names that come from input (file names, archive entries, PETSCII turned
// into text) as they may be shown to a person: a crafted name must not
// move the cursor, clear a terminal or set its title, nor start a line of
// its own. Each control byte (0x00-0x1F, 0x7F), each byte of a C1 control
// written as UTF-8 (U+0080-U+009F) and each byte that is not part of
// well-formed UTF-8 is shown as "\x" and two uppercase hex digits; every
// other byte, a backslash too, stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace checker {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when
// the byte there starts none (ASCII included: 1).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// Whether ShownText would change text.
bool NeedsShowing(std::string_view text);

// text, escaped as described above.
std::string ShownText(std::string_view text);

// text with only the bytes that are not well-formed UTF-8 escaped, for
// formats that quote control characters themselves.
std::string WithInvalidUtf8Shown(std::string_view text);

}  // namespace checker
