// Test-side conveniences over the engine's outcomes: the text a record shows for a file's
// outcome (as the tests compare it), and checking one record end to end.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hashpipeline.h"
#include "hashrun.h"
#include "uhashcalc.h"

// The helpers of a pipeline still at work (0 without helpers); they end early when they meet a
// shortage.
struct THashPipelineProbe {
  static size_t LiveHelpers(const THashPipeline& P) {
    std::lock_guard<std::mutex> L(P.FLock);
    return P.FLive;
  }
};

// A list file's entries compared with the names expected.
inline bool operator==(const TListFile& A, const std::vector<std::string>& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I] != B[I]) return false;
  return true;
}

namespace testsupport {

// The text a record shows in the token's place for Result.
inline std::string Text(const THashResult& Result) { return std::string(ResultText(Result)); }

// The text of HashFile's outcome for FileName.
inline std::string HashText(THashAlgo Algo, const std::string& FileName,
                            const THashProgressEvent& OnProgress = {},
                            const std::atomic<bool>* StopFlag = nullptr) {
  return Text(HashFile(Algo, FileName, OnProgress, StopFlag));
}

// The KELM CRC token of an existing file's whole content, "NOT FOUND" when it cannot be
// opened, or "" when abandoned: the CRC's own file routine.
inline std::string CrcFile(const std::string& FileName,
                           const std::atomic<bool>* Abandon = nullptr) {
  return Text(HashFile(haCRC, TFileRef::Path(FileName), {.Abandon = Abandon}));
}

// A pipeline job whose every item is read and hashed, none settled beforehand.
inline THashJob WorkOnly(THashWork Work) { return {{}, std::move(Work)}; }

// Checks one record as a verify run does: its token classified, its file tested, hashed (or
// measured for a size token) and compared.
inline TVerifyResult VerifyRecord(const std::string& Token, const std::string& FileName,
                                  const THashProgressEvent& OnProgress = {},
                                  const std::atomic<bool>* StopFlag = nullptr) {
  TVerifyResult Result{hsBad, false, false};
  THashAlgo Algo = haCRC;
  if (VerifyWithoutDigest(Token, FileName, Result, Algo)) return Result;
  return VerifyDigest(Algo, Token, FileName, {&OnProgress, StopFlag});
}

}  // namespace testsupport
