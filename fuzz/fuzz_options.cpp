// Fuzzes the console's option parser: the input is split at NUL bytes into arguments. The list
// and verify modes never hold together, and only the arguments seen produce notes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "uconsole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> Args(1);
  for (size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0)
      Args.emplace_back();
    else
      Args.back() += static_cast<char>(Data[I]);
  }
  TConsoleOptions Options;
  const auto Notes = ParseArguments(Args, Options);
  if (Options.ListMode && Options.VerifyMode) std::abort();
  if (Notes.size() > Args.size()) std::abort();
  if (Options.HashAlgo != haCRC && Options.HashAlgo != haMD5 && Options.HashAlgo != haSHA512)
    std::abort();
  for (const auto& N : Notes)
    if (N.Argument.size() < 2 || N.Argument[0] != '-') std::abort();
  return 0;
}
