// Text helpers of the engine: trimming, ASCII case-insensitive comparison, the name part of a
// path and the local date and time.
#include "textutil.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

}  // namespace

std::string_view TrimmedView(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

std::string Trim(std::string_view Text) { return std::string(TrimmedView(Text)); }

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (UpCase(A[I]) != UpCase(B[I])) return false;
  return true;
}

namespace {

// Where the name part of Path begins: after its last path delimiter.
size_t NameStart(const std::string& Path) {
  size_t P = Path.size();
  while (P > 0 && !platform::IsPathDelimiter(Path[P - 1])) --P;
  return P;
}

}  // namespace

std::string ExtractFileName(const std::string& Path) { return Path.substr(NameStart(Path)); }

std::string ExtractFilePath(const std::string& Path) { return Path.substr(0, NameStart(Path)); }

std::string MaskControlCharacters(std::string_view Text) {
  std::string S(Text);
  for (char& C : S)
    if (static_cast<unsigned char>(C) < 32 || C == 127) C = '?';
  return S;
}

std::string LocalDateTimeText() {
  platform::TDateTime T = platform::LocalNow();
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d", T.Year, T.Month, T.Day, T.Hour,
                T.Minute, T.Second);
  return Buf;
}
