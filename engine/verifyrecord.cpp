// The verdict of one checksum record: good, bad, missing or invalid.
#include "verifyrecord.h"

#include "checksumfile.h"
#include "platform/platform.h"
#include "textutil.h"

namespace {

// A size token matches when it is all decimal digits whose value is the file's size; a file that
// cannot be opened gives hsBad with the system's reason.
TVerifyResult SizeVerdict(const std::string& Token, const std::string& FileName) {
  platform::TReadFile File;
  if (!File.Open(FileName)) return {hsBad, false, false, File.OpenError()};
  const std::string Size = std::to_string(File.Size());
  File.Close();
  for (char C : Token)
    if (C < '0' || C > '9') return {hsBad, false, false};
  const size_t First = Token.find_first_not_of('0');
  const std::string Value = First == std::string::npos ? "0" : Token.substr(First);
  return {Value == Size ? hsGood : hsBad, false, false};
}

}  // namespace

bool VerifyWithoutDigest(const std::string& Token, const std::string& FileName,
                         TVerifyResult& Result, THashAlgo& Algo, const TRecordForm& Form) {
  bool IsSize;
  if (!DetectRecordAlgo(Token, Form, Algo, IsSize))
    Result = {hsInvalid, false, false};
  else if (!platform::FileExists(FileName))
    Result = {hsMissing, false, false};
  else if (IsSize)
    Result = SizeVerdict(Token, FileName);
  else
    return false;
  return true;
}

TVerifyResult VerifyDigest(THashAlgo Algo, const std::string& Token, const std::string& FileName,
                           const THashControl& Control) {
  return CompareDigest(HashFile(Algo, TFileRef::Path(FileName), Control), Token);
}

TVerifyResult CompareDigest(const THashResult& Computed, const std::string& Token) {
  if (Computed.End == THashEnd::Stopped) return {hsBad, true, true};
  const bool Same = Computed.End == THashEnd::Hashed && SameText(Computed.Token, Token);
  return {Same ? hsGood : hsBad, true, false, Computed.OpenError};
}
