#pragma once
// Where the updater works and the small rules it applies to names and versions.
#include <string>

// The directory of the running executable, ending with its separator ('/'; on Windows '\',
// as the system writes it). Set once at start.
extern std::string AppPath;
// AppPath followed by "Config.ini".
extern std::string ConfigFile;
// The running executable's own file name. Until the program's start sets it, the name the
// program ships under: "updater", or "updater.exe" on Windows.
extern std::string AppFileName;

// Sets AppPath, ConfigFile and AppFileName from the running executable's location.
void InitGlobalFunction();
// The same from the executable's full path (on Windows with either separator between its
// parts).
void SetProgramPath(const std::string& executable);
// Points AppPath (and ConfigFile) at another directory; a trailing separator is added when
// missing ('/'; on Windows '\', where either counts).
// The one seam tests use to run the updater in a temporary directory.
void SetAppPath(const std::string& dir);

// The text after the last '/' of a URL (the whole URL when it holds none).
std::string GetUrlFileName(const std::string& url);
// True when both texts are non-empty and local sorts strictly before remote, bytewise unsigned.
bool IsNewer(const std::string& local, const std::string& remote);
// True when a name taken from an update list can only name a file in the application directory,
// and not one of the updater's own files (its state, the record of its entries, their new
// copies, the installation's settings).
bool IsPlainFileName(const std::string& name);
