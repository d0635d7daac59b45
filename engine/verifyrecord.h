// The verdict of one checksum record: its token classified, its file tested, hashed (or measured
// for a size token) and compared.
#pragma once

#include <string>
#include <system_error>

#include "checksumfile.h"
#include "hashfile.h"
#include "hashkinds.h"

// Outcome of checking one checksum record against its file.
struct TVerifyResult {
  THashState State;  // hsGood, hsBad, hsMissing or hsInvalid
  bool Hashed;       // the file was hashed (not for invalid, missing or size tokens)
  bool Stopped;      // a SHA-512 hash was stopped, or the hash abandoned: no verdict
  // The system's reason the existing file could not be opened (then hsBad); empty otherwise.
  std::error_code OpenError = {};
};

// The verdict of a record that needs no digest (an invalid token, a missing file, a size
// token), its token classified as its Form asks (DetectRecordAlgo): true with Result set; false,
// with the kind in Algo, when the file must be hashed.
bool VerifyWithoutDigest(const std::string& Token, const std::string& FileName,
                         TVerifyResult& Result, THashAlgo& Algo, const TRecordForm& Form = {});
// The verdict of a record of token Token whose file's hash ended as Computed: good when its
// token equals Token ignoring ASCII case, Stopped when the hash was stopped, else bad.
TVerifyResult CompareDigest(const THashResult& Computed, const std::string& Token);
// The verdict of a record whose existing file is hashed with Algo and compared with Token
// ignoring ASCII case (I/O failures after the open are raised, as HashFile raises them);
// Stopped when the hash was stopped or abandoned (Control's Abandon).
TVerifyResult VerifyDigest(THashAlgo Algo, const std::string& Token, const std::string& FileName,
                           const THashControl& Control = {});
