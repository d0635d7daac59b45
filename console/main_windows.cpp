// Entry of the console program on Windows: the arguments arrive as UTF-16 and are held as
// UTF-8; a failure is reported as one line on standard error ("sumbrix: " and what failed)
// with exit status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "platform/windows_text.h"
#include "uconsole.h"

// The C runtime must not expand wildcards in the arguments: the program matches them itself,
// with its own recursion.
extern "C" {
int _dowildcard = 0;
}

int wmain(int argc, wchar_t** argv) {
  try {
    std::vector<std::string> Args;
    for (int I = 1; I < argc; ++I) Args.push_back(platform::Utf16ToUtf8(argv[I]));
    const int Status = RunConsole(Args);
    if (std::fflush(stdout) != 0)
      throw std::system_error(errno, std::generic_category(), "standard output");
    return Status;
  } catch (const std::bad_alloc&) {
    ReportFailure(std::strerror(ENOMEM));
    return 1;
  } catch (const std::exception& E) {
    ReportFailure(E.what());
    return 1;
  }
}
