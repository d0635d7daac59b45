// Entry of the console program: runs it and reports a failure as one line on standard error
// ("sumbrix: " and what failed) with exit status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <exception>
#include <system_error>

#include "uconsole.h"

int main(int argc, char** argv) {
  try {
    const int Status = RunConsole(std::vector<std::string>(argv + 1, argv + argc));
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
