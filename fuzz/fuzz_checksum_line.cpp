// Fuzzes the checksum-line parser, name escapes, quote stripping and token classification: no
// crash, a record always has a non-empty, trimmed token and a non-empty name that survive the
// writers' record and re-parsing (escaped when the name holds a line break), a tag names MD5 or
// SHA-512 and passes only its own digest, escapes undo themselves, and any text quoted by the CSV
// writer reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checksumfile.h"
#include "hashrun.h"
#include "textutil.h"

namespace {

bool IsHex(const std::string& S) {
  for (char C : S)
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))) return false;
  return true;
}

// A token the writers write: an MD5 or SHA-512 digest, or a KELM CRC token.
bool IsWrittenToken(const std::string& T) {
  if (T.size() == 14 && StartsWith(T, "CBC304027")) {
    for (char C : T.substr(9))
      if (C < '0' || C > '9') return false;
    return true;
  }
  return (T.size() == 32 || T.size() == 128) && IsHex(T);
}

// A token that no record form could take for part of its line: no blank, no control character,
// no asterisk, no leading backslash.
bool IsPlainToken(const std::string& T) {
  if (T.empty() || T.front() == '\\') return false;
  for (char C : T)
    if (static_cast<unsigned char>(C) <= 32 || C == '*') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Line(reinterpret_cast<const char*>(Data), Size);
  std::string Token, Name;
  TRecordForm Form;
  const bool Ok = ParseChecksumLine(Line, Token, Name, Form);
  if (!Ok) {
    if (!Token.empty() || !Name.empty() || Form.AsWritten || Form.Tagged) std::abort();
  } else {
    if (Token.empty() || Name.empty() || Trim(Token) != Token) std::abort();
    if (Form.Tagged && (!Form.AsWritten || (Form.TagAlgo != haMD5 && Form.TagAlgo != haSHA512)))
      std::abort();
    // A record written the way the writers write it parses back to the same token and name,
    // unless its name happens to look like the header or carries words the parser refuses; one
    // whose name holds a line break is written escaped and always parses back.
    std::string T2, N2;
    if (NeedsEscapes(Name) ? IsWrittenToken(Token) : IsPlainToken(Token) && Trim(Name) == Name) {
      const bool Again = ParseChecksumLine(RecordLine(Token, Name), T2, N2);
      if ((Again || NeedsEscapes(Name)) && (T2 != Token || N2 != Name)) std::abort();
    }
  }
  THashAlgo Algo;
  bool IsSize;
  if (DetectHashAlgo(Line, Algo, IsSize)) {
    if (IsSize && !IsSizeToken(Line)) std::abort();
  } else if (Line.size() >= 32 || IsSizeToken(Line)) {
    std::abort();  // every long token and every size token is classifiable
  }
  // A tag passes its own kind's digest and nothing else.
  for (const THashAlgo Tag : {haMD5, haSHA512}) {
    const size_t Digits = Tag == haMD5 ? 32 : 128;
    const bool Fits = Line.size() == Digits && IsHex(Line);
    if (DetectRecordAlgo(Line, {true, true, Tag}, Algo, IsSize) != Fits || IsSize ||
        (Fits && Algo != Tag))
      std::abort();
  }
  std::string Unescaped;
  if (!UnescapeName(EscapeName(Line), Unescaped) || Unescaped != Line) std::abort();
  if (!NeedsEscapes(Line) && UnescapeName(Line, Unescaped) && EscapeName(Unescaped) != Line)
    std::abort();
  const std::string S = StripQuotes(Line);
  if (S.size() > Line.size()) std::abort();
  // The CSV writer's quoting of any field reads back as that field.
  if (StripQuotes(CsvField(Line)) != Line) std::abort();
  return 0;
}
