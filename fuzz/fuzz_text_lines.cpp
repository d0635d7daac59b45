// Fuzzes the text reader of list and checksum files: byte-order marks, UTF-16 of any length and
// any surrogates, CR/LF mixes, NUL bytes. Lines never hold a line end, and a text without a
// byte-order mark comes back byte for byte once its line ends are normalised.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textlines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  const auto Lines = DecodeTextLines(Bytes);
  for (const auto& L : Lines)
    if (L.find_first_of("\r\n") != std::string_view::npos) std::abort();
  const bool Bom = Bytes.rfind("\xEF\xBB\xBF", 0) == 0 || Bytes.rfind("\xFF\xFE", 0) == 0 ||
                   Bytes.rfind("\xFE\xFF", 0) == 0;
  if (!Bom) {
    std::string Normal;
    for (size_t I = 0; I < Bytes.size(); ++I) {
      if (Bytes[I] == '\r') {
        Normal += '\n';
        if (I + 1 < Bytes.size() && Bytes[I + 1] == '\n') ++I;
      } else {
        Normal += Bytes[I];
      }
    }
    std::string Joined;
    for (const auto& L : Lines) Joined.append(L).push_back('\n');
    if (!Normal.empty() && Normal.back() != '\n') Normal += '\n';
    if (Joined != Normal) std::abort();
  }
  return 0;
}
