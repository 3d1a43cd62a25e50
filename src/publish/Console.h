#pragma once
// The tool's command line and standard streams, alike on every system: the arguments in UTF-8,
// and the list and the messages written byte for byte.
#include <string>
#include <vector>

// Sets up standard output and error for UTF-8 bytes that go out as they are.
void UseUtf8Streams();
// Every argument after the program's name, in UTF-8.
std::vector<std::string> ToolArguments(int argc, char** argv);
