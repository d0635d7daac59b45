// Text helpers of the engine: trimming, ASCII case-insensitive comparison, the name and folder
// parts of a path, control characters masked for a terminal, and the local date and time as the
// file headers show it.
#pragma once

#include <string>
#include <string_view>

// Text with every character of code 32 or less removed from both ends.
std::string Trim(std::string_view Text);
// The same as Trim, as a view into Text.
std::string_view TrimmedView(std::string_view Text);
// Equal ignoring the case of the ASCII letters only.
bool SameText(std::string_view A, std::string_view B);
// The text after the last path delimiter (the whole text when there is none).
std::string ExtractFileName(const std::string& Path);
// Everything up to and including the last path delimiter ('/'; on Windows '\\' too), or "".
std::string ExtractFilePath(const std::string& Path);
// Text as it may reach a terminal: each control character (below 32, and 127) shown as '?'.
std::string MaskControlCharacters(std::string_view Text);
// "yyyy-mm-dd hh:nn:ss" in local time.
std::string LocalDateTimeText();
// The ASCII letter's upper case; any other character as it is.
inline char UpCase(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }
// True when Text begins with Prefix.
inline bool StartsWith(std::string_view Text, std::string_view Prefix) {
  return Text.substr(0, Prefix.size()) == Prefix;
}
