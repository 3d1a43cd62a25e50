#pragma once
// OPEN_ALWAYS without its one way through a link: an open that creates the file follows a link
// to nothing and makes what it names. Under Wine no call shows such a host link, so the file is
// opened when it exists and else made with CREATE_NEW, which any entry at the name refuses.
#include <windows.h>

#include <string>

#include "platform/win32/files/FileHandle.h"

// CreateFileW with OPEN_ALWAYS's outcome. On failure the handle is empty and GetLastError()
// says why: ERROR_CANT_RESOLVE_FILENAME when an entry holds the name that no open can reach
// (a link to nothing).
TFileHandle OpenAlways(const std::wstring& path, DWORD access, DWORD share, DWORD flags);
