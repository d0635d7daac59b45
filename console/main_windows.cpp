// Entry of the console program on Windows: the arguments arrive as UTF-16 and are held as UTF-8.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "uconsole.h"

// The C runtime must not expand wildcards in the arguments: the program matches them itself,
// with its own recursion.
extern "C" {
int _dowildcard = 0;
}

int wmain(int argc, wchar_t** argv) {
  platform::LetWritesPastTheSizeLimitFail();
  std::vector<std::string> Args;
  try {
    for (int I = 1; I < argc; ++I) Args.push_back(platform::Utf16ToUtf8(argv[I]));
  } catch (const std::bad_alloc&) {
    ReportFailure(std::strerror(ENOMEM));
    return 1;
  }
  return ConsoleMain(Args);
}
