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

// True for a record line, with its token and name; false (both empty) for any other line.
bool ParseChecksumLine(std::string_view Line, std::string& Token, std::string& Name);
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
