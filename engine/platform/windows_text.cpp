// Windows text conversions: the UTF-8 names the program holds and the UTF-16 the system speaks,
// and text without a byte-order mark read as UTF-8 or, line by line, in the ANSI code page.
#include "platform/platform.h"
#include "platform/utf8.h"
#include "platform/windows_internal.h"

#include <algorithm>
#include <string>

#include <windows.h>

namespace platform {

// UTF-8 to UTF-16. Lone surrogates, which Windows names may hold, travel in their three-byte
// form both ways, so every name the system returns can be given back to it. False for text
// that is not such UTF-8, or that holds a NUL (it names no file).
bool Widen(std::string_view Text, std::wstring& Out) {
  Out.clear();
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    uint32_t Cp;
    if (!DecodeUtf8(Text, I, Cp) || Cp == 0) return false;
    if (Cp >= 0x10000) {
      Out += static_cast<wchar_t>(0xD800 + ((Cp - 0x10000) >> 10));
      Out += static_cast<wchar_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF));
    } else {
      Out += static_cast<wchar_t>(Cp);
    }
  }
  return true;
}

// UTF-16 to UTF-8, lone surrogates kept in their three-byte form.
std::string Narrow(const wchar_t* Text, size_t Count) {
  std::string Out;
  Out.reserve(Count);
  AppendUtf16AsUtf8(
      Out, Count, [Text](size_t I) -> uint32_t { return static_cast<uint16_t>(Text[I]); }, true);
  return Out;
}

std::string Narrow(const std::wstring& Text) { return Narrow(Text.data(), Text.size()); }

namespace {

// UTF-8 as this program writes it: shortest forms only, nothing above U+10FFFF, and lone
// surrogates in their three-byte form (names Windows allows, written so by the program).
bool IsProgramUtf8(std::string_view Text) {
  size_t I = 0;
  uint32_t Cp;
  while (I < Text.size())
    if (!DecodeUtf8(Text, I, Cp)) return false;
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view Text) { return Narrow(Text.data(), Text.size()); }

bool Utf8ToUtf16(std::string_view Text, std::wstring& Out) { return Widen(Text, Out); }

namespace {

// Text in the ANSI code page as UTF-8.
void AppendAnsiAsUtf8(std::string& Out, std::string_view Bytes) {
  for (size_t I = 0; I < Bytes.size();) {  // converted in pieces that fit an int
    const int Len = static_cast<int>(std::min<size_t>(Bytes.size() - I, 1u << 28));
    const int N = MultiByteToWideChar(CP_ACP, 0, Bytes.data() + I, Len, nullptr, 0);
    std::wstring W(static_cast<size_t>(N), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Bytes.data() + I, Len, W.data(), N);
    Out += Narrow(W);
    I += static_cast<size_t>(Len);
  }
}

}  // namespace

std::string UnmarkedTextToUtf8(std::string Bytes) {
  if (IsProgramUtf8(Bytes)) return Bytes;
  // Line by line: one line in another encoding leaves the UTF-8 lines as they are. CR and LF
  // are single bytes in UTF-8 and in every ANSI code page (never a trail byte), so the lines
  // and their ends are found before decoding.
  std::string Out;
  Out.reserve(Bytes.size() + Bytes.size() / 2);
  size_t Begin = 0;
  while (Begin < Bytes.size()) {
    size_t End = Bytes.find_first_of("\r\n", Begin);
    if (End == std::string::npos) End = Bytes.size();
    const std::string_view Line(Bytes.data() + Begin, End - Begin);
    if (IsProgramUtf8(Line))
      Out += Line;
    else
      AppendAnsiAsUtf8(Out, Line);
    Begin = End;
    while (Begin < Bytes.size() && (Bytes[Begin] == '\r' || Bytes[Begin] == '\n'))
      Out += Bytes[Begin++];
  }
  return Out;
}

}  // namespace platform
