#pragma once
// INI files read by path, with the rules of the Windows profile functions: section and key
// names match without regard to ASCII case, the first section and the first key of a name win,
// a missing file, section or key reads as the empty text, and every read opens the file anew.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// How the bytes of an INI file become the UTF-8 text that is read; nullopt where they cannot.
using TIniTextDecoder = std::optional<std::string> (*)(std::string_view bytes);
// Set once, before any file is read. Without one, or where it gives nothing, the bytes are
// read as they are. The Windows program sets one that also reads marked UTF-16 and the
// system's ANSI code page, as a vendor's Notepad writes them.
void SetIniTextDecoder(TIniTextDecoder decoder);

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key);
// The same, but nothing when the file, the section or the key is missing; an empty value is
// given.
std::optional<std::string> FindIniString(const std::string& path, const std::string& section,
                                         const std::string& key);

// A named INI file; holds only its path, so each read sees the file as it is on disk now.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = {}) const;
  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
};

// An INI file read once, by the same rules, for a file that this run wrote and nobody changes
// meanwhile (the saved update list): hundreds of keys cost one read instead of one each.
class TMemIniFile {
 public:
  // A missing or unreadable file reads as empty.
  explicit TMemIniFile(const std::string& path);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = {}) const;

 private:
  std::map<std::string, std::string> values_;  // by folded section, '\n', folded key
};
