// UTF-8, the programs' own text, and UTF-16, as Windows speaks it.
#pragma once

#include <string>
#include <string_view>

namespace os {

// false when the text is not valid UTF-8.
bool Utf8ToWide(std::string_view text, std::wstring& wide);
std::string WideToUtf8(const wchar_t* text);

}  // namespace os
