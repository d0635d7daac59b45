// The verdict of one checksum record: good, bad, missing or invalid.
#include "verifyrecord.h"

#include "checksumfile.h"
#include "platform/platform.h"
#include "textutil.h"

namespace {

// A size token matches when it is all decimal digits whose value is the file's size.
bool SizeTokenMatches(const std::string& Token, const std::string& FileName) {
  const std::string Size = FileSizeText(FileName);
  if (Size.empty()) return false;
  for (char C : Token)
    if (C < '0' || C > '9') return false;
  const size_t First = Token.find_first_not_of('0');
  const std::string Value = First == std::string::npos ? "0" : Token.substr(First);
  return Value == Size;
}

}  // namespace

bool VerifyWithoutDigest(const std::string& Token, const std::string& FileName,
                         TVerifyResult& Result, THashAlgo& Algo) {
  bool IsSize;
  if (!DetectHashAlgo(Token, Algo, IsSize))
    Result = {hsInvalid, false, false};
  else if (!platform::FileExists(FileName))
    Result = {hsMissing, false, false};
  else if (IsSize)
    Result = {SizeTokenMatches(Token, FileName) ? hsGood : hsBad, false, false};
  else
    return false;
  return true;
}

TVerifyResult VerifyDigest(THashAlgo Algo, const std::string& Token, const std::string& FileName,
                           const THashProgressEvent& OnProgress, const std::atomic<bool>* StopFlag,
                           const std::atomic<bool>* Abandon) {
  return CompareDigest(HashExistingFile(Algo, FileName, OnProgress, StopFlag, Abandon), Token);
}

TVerifyResult CompareDigest(const THashResult& Computed, const std::string& Token) {
  if (Computed.End == THashEnd::Stopped) return {hsBad, true, true};
  const bool Same = Computed.End == THashEnd::Hashed && SameText(Computed.Token, Token);
  return {Same ? hsGood : hsBad, true, false};
}
