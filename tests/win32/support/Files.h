#pragma once
// Small file helpers for the Win32 tests: whole contents, attributes, and links.
#include <windows.h>

#include <optional>
#include <string>

namespace win32_test {

// Creates or truncates `path` with `content`; false on any failure.
bool WriteWholeFile(const std::wstring& path, const std::string& content);
// The whole content, or nullopt when the file cannot be opened.
std::optional<std::string> ReadWholeFile(const std::wstring& path);
// GetFileAttributesW, or INVALID_FILE_ATTRIBUTES.
DWORD Attributes(const std::wstring& path);
// Whether an entry of that name (a link to nothing too) shows within `milliseconds`.
bool WaitForEntry(const std::wstring& path, DWORD milliseconds);
// Removes `dir` with everything in it, at any depth; links are removed, never followed.
void RemoveTree(const std::wstring& dir);
// How the system shows a link that MakeSymbolicLink made.
enum class TLink {
  None,         // no link could be made
  Seen,         // as a link (a reparse point), as Windows shows its own links
  SeenThrough,  // as the file it names: Wine 8 with a host link (one to a directory shows as
                // a reparse point by name only), which any deletion or rename through a Win32
                // call reaches: the target, not the link
};

// Makes a symbolic link named `link` to `target` in `dir`: with CreateSymbolicLinkW where
// that works, else with the host's ln (Wine starts host programs). Bounded to 10 s.
TLink MakeSymbolicLink(const std::wstring& dir, const std::string& target, const std::string& link);
bool IsDirectory(const std::wstring& path);
// The host's permission bits of `path` in octal ("644"), from the host's stat; empty where
// there is no host to ask (not under Wine). Bounded to 10 s.
std::string HostMode(const std::wstring& path);
// Sets them with the host's chmod; false where there is no host or it failed.
bool SetHostMode(const std::wstring& path, const std::string& mode);

}  // namespace win32_test
