// Text helpers of the engine: trimming, ASCII case-insensitive comparison, the name part of a
// path and the local date and time.
#include "textutil.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

}  // namespace

std::string Trim(std::string_view Text) {
  size_t B = 0, E = Text.size();
  while (B < E && IsBlank(Text[B])) ++B;
  while (E > B && IsBlank(Text[E - 1])) --E;
  return std::string(Text.substr(B, E - B));
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (UpCase(A[I]) != UpCase(B[I])) return false;
  return true;
}

std::string ExtractFileName(const std::string& Path) {
  size_t P = Path.size();
  while (P > 0 && !platform::IsPathDelimiter(Path[P - 1])) --P;
  return Path.substr(P);
}

std::string LocalDateTimeText() {
  platform::TDateTime T = platform::LocalNow();
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d", T.Year, T.Month, T.Day, T.Hour,
                T.Minute, T.Second);
  return Buf;
}
