#pragma once
// INI files read by path, with the rules of the Windows profile functions: section and key
// names match without regard to ASCII case, the first section and the first key of a name win,
// a missing file, section or key reads as the empty text, and every read opens the file anew.
#include <map>
#include <string>
#include <utility>

std::string ReadIniString(const std::string& path, const std::string& section,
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
