// The checksum-file format: CR LF line writing, the grid's CSV rows, record-line parsing and
// token classification.
#include "checksumfile.h"

#include "digest/kelmcrc.h"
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

bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name) {
  Token.clear();
  Name.clear();
  const std::string T = Trim(Line);
  if (T.empty()) return false;
  std::string Tok, Nam;
  // The star is looked for before the comma, so a name after it may hold commas: "00123 *a,b.txt"
  // gives "00123" and "a,b.txt".
  if (const size_t Star = T.find('*'); Star != std::string::npos) {
    Tok = Trim(std::string_view(T).substr(0, Star));
    Nam = Trim(std::string_view(T).substr(Star + 1));
  } else if (const size_t Comma = T.find(','); Comma != std::string::npos) {
    const std::string_view Rest = std::string_view(T).substr(Comma + 1);
    // Only the first two commas separate fields; the rest of the row is the name, so the quoted
    // "a,b.txt" stays whole.
    const size_t Comma2 = Rest.find(',');
    if (Comma2 == std::string_view::npos) return false;
    Tok = Trim(Rest.substr(0, Comma2));
    Nam = StripQuotes(std::string(Rest.substr(Comma2 + 1)));
  } else {
    return false;
  }
  if (Nam.empty() || Tok.empty()) return false;
  // "File specification: *.txt" has a star and would otherwise pass as a record named ".txt".
  if (StartsWith(T, "File specification:")) return false;
  // Drops the CsvHeader row, whose second field is the word Hash.
  if (SameText(Tok, "Hash")) return false;
  if (T.find("Directory of") != std::string::npos) return false;
  Token = std::move(Tok);
  Name = std::move(Nam);
  return true;
}

bool IsSizeToken(const std::string& Token) { return StartsWith(Token, "000000"); }

namespace {

bool IsHexDigits(std::string_view S) {
  for (char C : S) {
    const char U = UpCase(C);
    if (!((U >= '0' && U <= '9') || (U >= 'A' && U <= 'F'))) return false;
  }
  return true;
}

}  // namespace

bool DetectHashAlgo(const std::string& Token, THashAlgo& Algo, bool& IsSize) {
  Algo = haCRC;
  IsSize = false;
  const bool DigestShaped = (Token.size() == 32 || Token.size() == 128) && IsHexDigits(Token);
  if (IsSizeToken(Token) && !DigestShaped) {
    IsSize = true;
    return true;
  }
  if (StartsWith(Token, CrcTag)) {
    Algo = haCRC;
    return true;
  }
  // From here length alone decides: 32 characters mean MD5, longer ones SHA-512, shorter ones no
  // match. The tag test must come first, as it ignores length.
  if (Token.size() == 32) {
    Algo = haMD5;
    return true;
  }
  if (Token.size() >= 33) {
    Algo = haSHA512;
    return true;
  }
  return false;
}
