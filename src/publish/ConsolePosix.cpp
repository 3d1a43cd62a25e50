// On Linux the arguments and the streams are bytes already, and names are UTF-8.
#include "publish/Console.h"

void UseUtf8Streams() {}

std::vector<std::string> ToolArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}
