#pragma once
// Where the running program is, found once at its start and handed to every run it makes.
#include <string>

#include "core/RunPlace.h"

// The directory of the running executable, ending with its separator ('/'; on Windows '\', as
// the system writes it). Set once at start.
extern std::string AppPath;
// AppPath followed by "Config.ini".
extern std::string ConfigFile;
// The running executable's own file name. Until the program's start sets it, the name the
// program ships under: "updater", or "updater.exe" on Windows.
extern std::string AppFileName;

// Sets AppPath, ConfigFile and AppFileName from the executable's full path (on Windows with
// either separator between its parts).
void SetProgramPath(const std::string& executable);
// Points AppPath (and ConfigFile) at another directory; a trailing separator is added when
// missing. The program's name stays.
void SetAppPath(const std::string& dir);
// The three as the place a run is given.
TRunPlace ProcessPlace();
