#pragma once
// Paths for the W calls: UTF-8 in, UTF-16 out, and only absolute ones, since Wine's file calls
// (ReplaceFileW among them) fail on relative paths and the current directory is no anchor.
#include <string>

// "C:\dir\name", "C:/dir/name" or "\\server\share\name"; throws TWin32Error naming `path`
// otherwise, or when it is not UTF-8. A path near MAX_PATH or longer comes in the extended form
// ("\\?\C:\dir\name", "\\?\UNC\server\share\name"), which the W calls take at any length,
// read first as Win32 reads a path (separators, "." and ".."), since that form is taken as it
// is; a shorter path comes as it was given.
std::wstring AbsoluteWidePath(const std::string& path);

// A directory as a new process's current directory, which Windows and Wine hold to MAX_PATH with
// its closing separator: as given where it fits, else its short form where that fits, else as
// given (the start then fails with the system's reason).
std::wstring CurrentDirectoryPath(const std::string& dir);

// The directory part of a wide path, keeping a drive's root whole ("C:\", not "C:").
std::wstring WideParent(const std::wstring& path);
// `dir` and `name` with one separator between them.
std::wstring WideJoined(const std::wstring& dir, const std::wstring& name);
