#pragma once
// A file named in Config.ini (LOGFILE, CAFILE): a rooted name stands as written, any other is
// taken from the application's directory.
#include <string>

// `appPath` ends with the directory separator. Rooted means "/x" everywhere and, on Windows,
// also "C:\x", "C:/x", "\x" and "\\server\share\x".
std::string ConfigPath(const std::string& name, const std::string& appPath);
