// Entry of the console program.
#include <string>
#include <vector>

#include "uconsole.h"

int main(int argc, char** argv) {
  return ConsoleMain(std::vector<std::string>(argv + 1, argv + argc));
}
