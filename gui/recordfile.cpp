// A file's first lines judged as a checksum file's, without reading more than its start.
#include "recordfile.h"

#include <exception>
#include <string_view>

#include "checksumfile.h"
#include "platform/platform.h"
#include "textlines.h"
#include "textutil.h"

namespace {

bool AllOf(std::string_view Text, bool (*Test)(char)) {
  for (char C : Text)
    if (!Test(C)) return false;
  return !Text.empty();
}
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsHex(char C) { return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

// A token in one of the forms the writers give: a digest's 32 or 128 hexadecimal digits, the CRC's
// tag and five digits, a size token's digits. (A reader takes looser forms, which any line of
// bytes may happen to have.)
bool IsHashToken(const std::string& Token) {
  if (Token.size() == 32 || Token.size() == 128) return AllOf(Token, IsHex);
  if (Token.size() == 14 && StartsWith(Token, "CBC304027")) return AllOf(Token.substr(9), IsDigit);
  return IsSizeToken(Token) && AllOf(Token, IsDigit);
}

}  // namespace

bool HoldsChecksumRecords(const std::string& Path) {
  constexpr size_t Sniffed = 64 * 1024;
  std::string Bytes(Sniffed, '\0');
  try {
    platform::TReadFile File;
    if (!File.Open(Path)) return false;
    Bytes.resize(File.Read(Bytes.data(), Bytes.size()));
  } catch (const std::exception&) {
    return false;
  }
  const TTextLines Lines = DecodeTextLines(Bytes);
  // A file longer than what was read may have its last line cut.
  const size_t Whole = Bytes.size() == Sniffed && !Lines.empty() ? Lines.size() - 1 : Lines.size();
  size_t Hashes = 0, Others = 0;
  for (size_t I = 0; I < Whole; ++I) {
    std::string Token, Name;
    if (!ParseChecksumLine(Lines[I], Token, Name)) continue;
    ++(IsHashToken(Token) ? Hashes : Others);
  }
  return Hashes > 0 && Hashes >= Others;
}
