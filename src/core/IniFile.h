#pragma once
// INI files read by path, with the rules of the Windows profile functions: section and key
// names match without regard to ASCII case, the first section and the first key of a name win,
// a missing file, section or key reads as the empty text, and every read opens the file anew.
// The files come from a source the caller gives: the run's files interface, or a tool's own.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// How the bytes of an INI file become the UTF-8 text that is read; nullopt where they cannot.
// Each platform gives its own: none on Linux, where the bytes are read as they are; on Windows
// one that also reads marked UTF-16 and the system's ANSI code page, as a vendor's Notepad
// writes them.
using TIniTextDecoder = std::optional<std::string> (*)(std::string_view bytes);

// Far beyond any Config.ini, Updater.ini or list (a list is cut at 1 MiB when it comes down).
constexpr std::size_t kMaxIniFileSize = std::size_t{16} << 20;

// Where INI files are read from: a value that reads, so that these rules call no code above
// them and need no file system of their own.
class TIniSource {
 public:
  // The whole text of the file at a path, decoded; nothing when it is missing or unreadable.
  using TRead = std::function<std::optional<std::string>(const std::string& path)>;

  explicit TIniSource(TRead read) : read_(std::move(read)) {}
  std::optional<std::string> ReadIniText(const std::string& path) const { return read_(path); }

 private:
  TRead read_;
};

// The bytes of an INI file as `decode` gives them, or as they are where it gives nothing.
std::string DecodedIniText(std::string bytes, TIniTextDecoder decode);

std::string ReadIniString(const TIniSource& source, const std::string& path,
                          const std::string& section, const std::string& key);
// The same, but nothing when the file, the section or the key is missing; an empty value is
// given.
std::optional<std::string> FindIniString(const TIniSource& source, const std::string& path,
                                         const std::string& section, const std::string& key);
// The value in INI text itself, by the same rules.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// A named INI file; holds only its path, so each read sees the file as it is on disk now.
class TIniFile {
 public:
  TIniFile(const TIniSource& source, std::string path) : source_(source), path_(std::move(path)) {}
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = {}) const;
  const std::string& FileName() const { return path_; }

 private:
  const TIniSource& source_;
  std::string path_;
};

// An INI file read once, by the same rules, for a file that this run wrote and nobody changes
// meanwhile (the saved update list): hundreds of keys cost one read instead of one each.
class TMemIniFile {
 public:
  // A missing or unreadable file reads as empty.
  TMemIniFile(const TIniSource& source, const std::string& path);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = {}) const;

 private:
  std::map<std::string, std::string> values_;  // by folded section, '\n', folded key
};
