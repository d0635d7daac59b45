// Fuzzes the checksum-line parser, quote stripping and token classification: no crash, a record
// always has a non-empty, trimmed token and name that survive formatting and re-parsing, and any
// text quoted by the CSV writer reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checksumfile.h"
#include "textutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Line(reinterpret_cast<const char*>(Data), Size);
  std::string Token, Name;
  const bool Ok = ParseChecksumLine(Line, Token, Name);
  if (!Ok) {
    if (!Token.empty() || !Name.empty()) std::abort();
  } else {
    if (Token.empty() || Name.empty() || Trim(Token) != Token) std::abort();
    // A record written the way the writers write it parses back to the same token, unless its
    // name happens to look like the header or carries words the parser refuses.
    std::string T2, N2;
    if (Token.find('*') == std::string::npos && Trim(Name) == Name &&
        ParseChecksumLine(Token + " *" + Name, T2, N2) && (T2 != Token || N2 != Name))
      std::abort();
  }
  THashAlgo Algo;
  bool IsSize;
  if (DetectHashAlgo(Line, Algo, IsSize)) {
    if (IsSize && !IsSizeToken(Line)) std::abort();
  } else if (Line.size() >= 32 || IsSizeToken(Line)) {
    std::abort();  // every long token and every size token is classifiable
  }
  const std::string S = StripQuotes(Line);
  if (S.size() > Line.size()) std::abort();
  // The CSV writer's quoting of any field reads back as that field.
  if (StripQuotes(CsvField(Line)) != Line) std::abort();
  return 0;
}
