#pragma once
// The program's arguments as the engine takes all text: UTF-8.
#include <string>
#include <vector>

// Every argument after the program's name, from GetCommandLineW.
std::vector<std::string> Utf8Arguments();
// The running program's full path as the system gives it, with '\' between its parts.
std::string ProgramPath();
