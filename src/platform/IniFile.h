#pragma once
// INI files read by path, with the rules of the Windows profile functions: section and key
// names match without regard to ASCII case, the first section and the first key of a name win,
// a missing file, section or key reads as the empty text, and every read opens the file anew.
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
