#pragma once
// Where a run works: the application directory, its configuration file and the program's own
// name. The program's start finds them once; the engine is given them as a value, so that two
// runs on two directories can live in one process.
#include <string>

// The name the program ships under.
#ifdef _WIN32
inline constexpr char kShippedProgramName[] = "updater.exe";
#else
inline constexpr char kShippedProgramName[] = "updater";
#endif

struct TRunPlace {
  std::string dir;         // ends with its separator ('/'; on Windows '\', as the system writes it)
  std::string configFile;  // dir followed by "Config.ini"
  std::string programName;  // the running executable's file name, which no list may take
};

// The place of the directory `dir`; a trailing separator is added when missing ('/'; on Windows
// '\', where either counts). The program's name is the one it ships under.
TRunPlace RunPlaceInDir(const std::string& dir);
// The place of the executable at `executable` (on Windows with either separator between its
// parts): its directory and its own name.
TRunPlace RunPlaceOfProgram(const std::string& executable);
