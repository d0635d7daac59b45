// The checksum-file format: the writer of its CR LF lines, the record-line parser, the token
// classifier, and the quoting of the grid's CSV rows that the parser reads back.
#pragma once

#include <string>
#include <string_view>

#include "hashkinds.h"
#include "platform/platform.h"

// Writes lines ending in CR LF through the file's 64 KiB buffer, each line with its line end as
// one unit; failures raise std::system_error.
class TTextWriter {
public:
  TTextWriter() = default;
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;
  ~TTextWriter() = default;  // closes quietly, losing nothing written before
  bool Create(const std::string& Path) {
    return FFile.Create(Path);
  }  // false when it cannot be created
  void WriteLine(std::string_view Text);
  void Flush() { FFile.Flush(); }
  void Close() { FFile.Close(); }  // flushes and closes; raises on failure
  bool IsOpen() const { return FFile.IsOpen(); }
  platform::TWriteFile& File() { return FFile; }

private:
  platform::TWriteFile FFile;
};

// How a record line stood, beyond its token and name.
struct TRecordForm {
  // coreutils' text form ("hex  name"), a tag, or a line with escapes: a verdict echoes it whole
  bool AsWritten = false;
  bool Tagged = false;        // "MD5 (name) = hex" or "SHA512 (name) = hex"
  THashAlgo TagAlgo = haCRC;  // the tag's kind, whose digest the token must be
};

// True for a record line, with its token, its name and how it stood; false (both empty) for any
// other line. First the forms coreutils writes: a tag ("MD5 (name) = hex", "SHA512 (name) = hex",
// the token trimmed) or the text form (32 or 128 hexadecimal digits, two blanks, the name as it
// stands to the line's end); led by a backslash, these and "token *name" (a digest or a KELM CRC
// token, the name as it stands) hold \n, \r and \\ in the name, undone there (any other escape
// leaves the line to the forms below). Then the trimmed line's asterisk form, and the comma form
// of the grid's CSV rows.
bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name,
                       TRecordForm& Form);
bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name);
// The forms ParseChecksumLine reads, as a message names them.
inline constexpr std::string_view RecordFormsText =
    "\"hash *name\", \"hash  name\", \"MD5 (name) = hash\", \"SHA512 (name) = hash\", "
    "\"result,hash,name\"";
// True when Name holds a line break (CR or LF): its record is written escaped.
bool NeedsEscapes(std::string_view Name);
// Name with each backslash doubled, LF written as \n and CR as \r.
std::string EscapeName(std::string_view Name);
// Undoes EscapeName; false (Name empty) for a backslash before anything but n, r or another.
bool UnescapeName(std::string_view Escaped, std::string& Name);
// Field trimmed and, when enclosed in double quotes, unquoted with "" made ".
std::string StripQuotes(const std::string& Field);

// The grid's CSV export, which the parser reads as records: the header line, then one row per
// result whose first two fields stand as they are and whose third is quoted.
inline constexpr std::string_view CsvHeader = "Result,Hash,File\r\n";
// Field enclosed in double quotes with every double quote doubled; StripQuotes gives it back.
std::string CsvField(std::string_view Field);
// One row with its CR LF: Result and Hash as they stand, then CsvField(File).
std::string CsvRow(std::string_view Result, std::string_view Hash, std::string_view File);
// True when the token begins with "000000".
bool IsSizeToken(const std::string& Token);
// Kind of a token (or IsSize for a size token); false when it fits no form.
// Tokens of exactly 32 or 128 hexadecimal digits are digests even when they begin with "000000".
bool DetectHashAlgo(const std::string& Token, THashAlgo& Algo, bool& IsSize);
// DetectHashAlgo, but a tagged record's token is its tag's kind when it is that kind's digest
// (32 or 128 hexadecimal digits) and fits no form otherwise.
bool DetectRecordAlgo(const std::string& Token, const TRecordForm& Form, THashAlgo& Algo,
                      bool& IsSize);
