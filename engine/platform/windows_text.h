// Windows only: the conversions between the UTF-8 names the program holds and the UTF-16 the
// system speaks. Lone surrogates, which Windows names may hold, travel in their three-byte form.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 form of a UTF-16 text.
std::string Utf16ToUtf8(std::wstring_view Text);

// UTF-16 form of a UTF-8 text; false when the text is not UTF-8 or holds a NUL.
bool Utf8ToUtf16(std::string_view Text, std::wstring& Out);

}  // namespace platform
