#pragma once
// Removes the directory entry at a path itself: a file, a hard link of another file, a
// symbolic link or junction (never what it points at), read-only or not. Under Wine a host's
// link too, unless it names a directory or an open file, which Wine cannot get past.
#include <string>

// False when nothing held the name. Throws TWin32Error with the path and the reason when
// the entry is a directory or cannot be removed (a running program, another user's file).
bool RemoveEntry(const std::string& path);
