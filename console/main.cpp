// Entry of the console program.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "uconsole.h"

int main(int argc, char** argv) {
  platform::LetWritesPastTheSizeLimitFail();
  return ConsoleMain(std::vector<std::string>(argv + 1, argv + argc));
}
