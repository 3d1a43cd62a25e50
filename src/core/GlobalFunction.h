#pragma once
// The small rules the updater applies to names and versions. Where it works is a value each
// run is given (core/RunPlace.h); the program's start finds it (src/app/ProcessPaths.h).
#include <string>

// The text after the last '/' of a URL (the whole URL when it holds none).
std::string GetUrlFileName(const std::string& url);
// True when both texts are non-empty and local sorts strictly before remote, bytewise unsigned.
bool IsNewer(const std::string& local, const std::string& remote);
// True when a name taken from an update list can only name a file in the application directory,
// and not one of the updater's own files (its state, the record of its entries, their new
// copies, the installation's settings).
bool IsPlainFileName(const std::string& name);
