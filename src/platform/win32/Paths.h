#pragma once
// Paths for the W calls: UTF-8 in, UTF-16 out, and only absolute ones, since Wine's file calls
// (ReplaceFileW among them) fail on relative paths and the current directory is no anchor.
#include <string>

// "C:\dir\name", "C:/dir/name" or "\\server\share\name"; throws TWin32Error naming `path`
// otherwise, or when it is not UTF-8.
std::wstring AbsoluteWidePath(const std::string& path);

// The directory part of a wide path, keeping a drive's root whole ("C:\", not "C:").
std::wstring WideParent(const std::wstring& path);
// `dir` and `name` with one separator between them.
std::wstring WideJoined(const std::wstring& dir, const std::wstring& name);
