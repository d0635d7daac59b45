// The engine's shared types: the hash kinds, the result states of a file or a record, the
// progress event of one file and the result words that stand in a token's place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum THashAlgo : int32_t { haCRC = 0, haMD5 = 1, haSHA512 = 2 };

enum THashState : int32_t { hsOK = 0, hsGood = 1, hsBad = 2, hsMissing = 3, hsInvalid = 4, hsError = 5 };

// Progress of one file: the name given to HashFile, bytes read so far, size at open.
using THashProgressEvent =
    std::function<void(const std::string& FileName, int64_t BytesDone, int64_t BytesTotal)>;

inline constexpr const char* ResultNotFound = "NOT FOUND";
inline constexpr const char* ResultError = "ERROR";
