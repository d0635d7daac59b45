// The checksum-file format: CR LF line writing, the grid's CSV rows, record-line parsing (the
// writers' forms, coreutils' and the tags, names with escapes) and token classification.
#include "checksumfile.h"

#include <algorithm>
#include <iterator>

#include "textutil.h"

void TTextWriter::WriteLine(std::string_view Text) {
  std::string Line;
  Line.reserve(Text.size() + 2);
  Line.append(Text).append("\r\n");
  FFile.Write(Line.data(), Line.size());
}

std::string StripQuotes(const std::string& Field) {
  std::string S = Trim(Field);
  // A lone double quote is both front and back; the size test returns it as it stands and keeps
  // size() - 2 from wrapping around.
  if (S.size() < 2 || S.front() != '"' || S.back() != '"') return S;
  std::string Inner = S.substr(1, S.size() - 2);
  std::string Out;
  Out.reserve(Inner.size());
  for (size_t I = 0; I < Inner.size(); ++I) {
    Out += Inner[I];
    // Skips the second quote of a pair, so a""b becomes a"b; an unpaired inner quote is kept.
    if (Inner[I] == '"' && I + 1 < Inner.size() && Inner[I + 1] == '"') ++I;
  }
  return Out;
}

std::string CsvField(std::string_view Field) {
  std::string Out;
  Out.reserve(Field.size() + 2);
  Out += '"';
  for (char C : Field) {
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
  return Out;
}

std::string CsvRow(std::string_view Result, std::string_view Hash, std::string_view File) {
  std::string Row;
  // Commas, enclosing quotes and CR LF take 6 of the 8 extra bytes; many doubled quotes in File
  // just make the string grow.
  Row.reserve(Result.size() + Hash.size() + File.size() + 8);
  Row.append(Result)
      .append(1, ',')
      .append(Hash)
      .append(1, ',')
      .append(CsvField(File))
      .append("\r\n");
  return Row;
}

namespace {

bool IsHexDigits(std::string_view S) {
  for (char C : S) {
    const char U = UpCase(C);
    if (!((U >= '0' && U <= '9') || (U >= 'A' && U <= 'F'))) return false;
  }
  return true;
}

bool IsDecimalDigits(std::string_view S) {
  for (char C : S)
    if (C < '0' || C > '9') return false;
  return true;
}

// Whether Text begins with a token of Kind as its writer writes it (its prefix, then its digits to
// its length; hexadecimal ones in either case).
bool WrittenTokenAt(const THashKind& Kind, std::string_view Text) {
  if (Text.size() < Kind.Length || !StartsWith(Text, Kind.Prefix)) return false;
  const std::string_view Digits = Text.substr(Kind.Prefix.size(), Kind.Length - Kind.Prefix.size());
  return Kind.Digits == TTokenDigits::Hex ? IsHexDigits(Digits) : IsDecimalDigits(Digits);
}

// Whether Token is, whole, a token of Kind as written.
bool IsWrittenToken(const THashKind& Kind, std::string_view Token) {
  return Token.size() == Kind.Length && WrittenTokenAt(Kind, Token);
}

// The length of the written token Line begins with when the two characters Sep follow it: of a
// kind coreutils writes, or, with AnyKind, of any kind; 0 for none. The separator is looked at
// first, so that a line of another form costs a few comparisons.
size_t TokenBefore(std::string_view Line, std::string_view Sep, bool AnyKind) {
  for (const THashKind& Kind : HashKindTable)
    if ((AnyKind || !Kind.Tag.empty()) && Line.size() >= Kind.Length + 2 &&
        Line.substr(Kind.Length, 2) == Sep && WrittenTokenAt(Kind, Line))
      return Kind.Length;
  return 0;
}

// A tag, coreutils' text form, or a line led by a backslash (a tag, the text form, or a token the
// writers write, " *" and the name): true with the token and the name, its escapes undone.
bool ParseWrittenForms(std::string_view Line, std::string& Token, std::string& Name,
                       TRecordForm& Form) {
  const bool Escaped = StartsWith(Line, "\\");
  if (Escaped) Line.remove_prefix(1);
  std::string_view Tok, Nam;
  for (const THashKind& Kind : HashKindTable) {
    if (Kind.Tag.empty() || !StartsWith(Line, Kind.Tag) ||
        !StartsWith(Line.substr(Kind.Tag.size()), " ("))
      continue;
    // The name ends at the last ") = ": a name may hold one itself, a token never does.
    const size_t Start = Kind.Tag.size() + 2, Close = Line.rfind(") = ");
    if (Close == std::string_view::npos || Close < Start) return false;
    Nam = Line.substr(Start, Close - Start);
    Tok = TrimmedView(Line.substr(Close + 4));
    Form.Tagged = true;
    Form.TagAlgo = Kind.Algo;
    break;
  }
  if (!Form.Tagged) {
    size_t Length = TokenBefore(Line, "  ", false);
    if (Length == 0 && Escaped) Length = TokenBefore(Line, " *", true);
    if (Length == 0) return false;
    Tok = Line.substr(0, Length);
    Nam = Line.substr(Length + 2);
  }
  if (Tok.empty() || Nam.empty()) return false;
  if (Escaped) {
    if (!UnescapeName(Nam, Name)) return false;
  } else {
    Name.assign(Nam);
  }
  Token.assign(Tok);
  Form.AsWritten = true;
  return true;
}

}  // namespace

bool NeedsEscapes(std::string_view Name) {
  // Two searches for one byte each: find_first_of would look each byte up in the set with a
  // call of its own.
  return Name.find('\n') != std::string_view::npos || Name.find('\r') != std::string_view::npos;
}

std::string EscapeName(std::string_view Name) {
  std::string Out;
  Out.reserve(Name.size() + 8);
  for (char C : Name) {
    switch (C) {
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      default: Out += C;
    }
  }
  return Out;
}

bool UnescapeName(std::string_view Escaped, std::string& Name) {
  Name.clear();
  Name.reserve(Escaped.size());
  for (size_t I = 0; I < Escaped.size(); ++I) {
    char C = Escaped[I];
    if (C == '\\') {
      C = ++I < Escaped.size() ? Escaped[I] : '\0';
      if (C == 'n')
        C = '\n';
      else if (C == 'r')
        C = '\r';
      else if (C != '\\') {
        Name.clear();
        return false;
      }
    }
    Name += C;
  }
  return true;
}

bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name,
                       TRecordForm& Form) {
  Token.clear();
  Name.clear();
  Form = {};
  if (ParseWrittenForms(Line, Token, Name, Form)) return true;
  Name.clear();
  Form = {};
  const std::string T = Trim(Line);
  if (T.empty()) return false;
  std::string Tok, Nam;
  if (const size_t Star = T.find('*'); Star != std::string::npos) {
    Tok = Trim(std::string_view(T).substr(0, Star));
    Nam = Trim(std::string_view(T).substr(Star + 1));
  } else if (const size_t Comma = T.find(','); Comma != std::string::npos) {
    const std::string_view Rest = std::string_view(T).substr(Comma + 1);
    const size_t Comma2 = Rest.find(',');
    if (Comma2 == std::string_view::npos) return false;
    Tok = Trim(Rest.substr(0, Comma2));
    Nam = StripQuotes(std::string(Rest.substr(Comma2 + 1)));
  } else {
    return false;
  }
  if (Nam.empty() || Tok.empty()) return false;
  if (StartsWith(T, "File specification:")) return false;
  if (SameText(Tok, "Hash")) return false;
  if (T.find("Directory of") != std::string::npos) return false;
  Token = std::move(Tok);
  Name = std::move(Nam);
  return true;
}

bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name) {
  TRecordForm Form;
  return ParseChecksumLine(Line, Token, Name, Form);
}

bool IsSizeToken(const std::string& Token) { return StartsWith(Token, "000000"); }

bool DetectHashAlgo(const std::string& Token, THashAlgo& Algo, bool& IsSize) {
  Algo = HashKindTable[0].Algo;
  IsSize = false;
  // A token just as a kind's writer writes it is that kind's even when it begins with six zeros.
  if (IsSizeToken(Token) &&
      std::none_of(std::begin(HashKindTable), std::end(HashKindTable),
                   [&](const THashKind& Kind) { return IsWrittenToken(Kind, Token); })) {
    IsSize = true;
    return true;
  }
  for (const THashKind& Kind : HashKindTable) {
    const bool Fits = Kind.Prefix.empty()
                          ? Token.size() >= Kind.Shortest && Token.size() <= Kind.Longest
                          : StartsWith(Token, Kind.Prefix);
    if (Fits) {
      Algo = Kind.Algo;
      return true;
    }
  }
  return false;
}

bool DetectRecordAlgo(const std::string& Token, const TRecordForm& Form, THashAlgo& Algo,
                      bool& IsSize) {
  if (!Form.Tagged) return DetectHashAlgo(Token, Algo, IsSize);
  Algo = HashKindTable[0].Algo;
  IsSize = false;
  const THashKind* Kind = FindHashKind(Form.TagAlgo);
  if (Kind == nullptr || Kind->Tag.empty() || !IsWrittenToken(*Kind, Token)) return false;
  Algo = Kind->Algo;
  return true;
}
