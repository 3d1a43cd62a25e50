#pragma once
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

// A fresh directory under the system's temp directory, removed with everything in it when the
// holder goes.
class TempDir {
 public:
#ifdef _WIN32
  // No mkdtemp: a name made of the clock and a counter, taken only if it was free.
  TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      const auto dir =
          base / ("updater-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      if (!std::filesystem::create_directory(dir)) continue;
      const std::u8string name = dir.u8string();
      path_ = std::string(name.begin(), name.end()) + "\\";
      return;
    }
    throw std::runtime_error("cannot make a temp directory in " + base.string());
  }
#else
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl + "/";
  }
#endif
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending with its separator.
  const std::string& path() const {
    return path_;
  }
  std::string operator/(const std::string& name) const {
    return path_ + name;
  }

 private:
  std::string path_;
};

// A path the tests write in UTF-8, as the program keeps its names, whatever the system's code page.
inline std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Something of that name exists, of whatever kind (a dangling link counts).
inline bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(path), ec));
}

// Removes a file if there is one; a name that holds nothing is fine.
inline void RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(Utf8Path(path), ec);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
