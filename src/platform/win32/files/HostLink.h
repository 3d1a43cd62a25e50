#pragma once
// Host symbolic links under Wine. Wine 8 shows a link made on the host as the file it names (no
// reparse point, no tag, the target's attributes), and a deletion or rename through it reaches
// that file. What gives a link away is the name Wine reports for an open handle: the host path
// it opened, links resolved, where an entry of its own would give the directory's name and its
// own.
#include <windows.h>

#include <string>

// Whether the entry at `path` (absolute, wide), open as `entry`, is a host link. Under Wine,
// also when that cannot be told; elsewhere always false, Windows showing its own links as
// reparse points.
bool IsHostLink(HANDLE entry, const std::wstring& path);
// The same for whatever `path` holds now; false when nothing can be opened there.
bool IsHostLinkAt(const std::wstring& path);

// Removes the host link at `path` itself, never what it names: a new file of the updater's own
// is renamed over it (a rename replaces a link, not its target) and deleted as it closes.
// Throws TWin32Error naming `shown` when Wine refuses, as it does for a link to a directory or
// to a file that is open.
void RemoveHostLink(const std::wstring& path, const std::string& shown);
