// Test-side conveniences over the engine's outcomes: the text a record shows for a file's
// outcome (as the tests compare it), and checking one record end to end.
#pragma once

#include <atomic>
#include <string>

#include "hashrun.h"
#include "uhashcalc.h"

namespace testsupport {

// The text a record shows in the token's place for Result.
inline std::string Text(const THashResult& Result) { return std::string(ResultText(Result)); }

// The text of HashFile's outcome for FileName.
inline std::string HashText(THashAlgo Algo, const std::string& FileName,
                            const THashProgressEvent& OnProgress = {},
                            const std::atomic<bool>* StopFlag = nullptr,
                            const std::atomic<bool>* Abandon = nullptr) {
  return Text(HashFile(Algo, FileName, OnProgress, StopFlag, Abandon));
}

// The KELM CRC token of an existing file's whole content, "NOT FOUND" when it cannot be
// opened, or "" when abandoned: the CRC's own file routine.
inline std::string CrcFile(const std::string& FileName,
                           const std::atomic<bool>* Abandon = nullptr) {
  return Text(HashExistingFile(haCRC, FileName, {}, nullptr, Abandon));
}

// Checks one record as a verify run does: its token classified, its file tested, hashed (or
// measured for a size token) and compared.
inline TVerifyResult VerifyRecord(const std::string& Token, const std::string& FileName,
                                  const THashProgressEvent& OnProgress = {},
                                  const std::atomic<bool>* StopFlag = nullptr) {
  TVerifyResult Result{hsBad, false, false};
  THashAlgo Algo = haCRC;
  if (VerifyWithoutDigest(Token, FileName, Result, Algo)) return Result;
  return VerifyDigest(Algo, Token, FileName, OnProgress, StopFlag);
}

}  // namespace testsupport
