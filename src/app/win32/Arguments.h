#pragma once
// The program's arguments as the engine takes all text: UTF-8.
#include <string>
#include <vector>

// Every argument after the program's name, from GetCommandLineW.
std::vector<std::string> Utf8Arguments();
