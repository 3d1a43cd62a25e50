#pragma once
// Writes the text of an update list: its version, then FILE1, FILE2, ... in the order given.
//
//   UpdateList("2.0").File(url).File(url2, "2.0").Text()
#include <string>

namespace test_support {

class UpdateList {
 public:
  explicit UpdateList(std::string version) : version_(std::move(version)) {}

  // Another key of [INFO] after VERSION, such as PUBLISHED.
  UpdateList& Info(const std::string& name, const std::string& value) {
    info_ += name + "=" + value + "\n";
    return *this;
  }
  // The next FILEn entry; with a `version`, its VERSIONn too.
  UpdateList& File(const std::string& url, const std::string& version = {}) {
    const std::string n = std::to_string(++files_);
    entries_ += "FILE" + n + "=" + url + "\n";
    if (!version.empty()) entries_ += "VERSION" + n + "=" + version + "\n";
    return *this;
  }
  // Another key of the last entry: NAMEn=value.
  UpdateList& Key(const std::string& name, const std::string& value) {
    entries_ += name + std::to_string(files_) + "=" + value + "\n";
    return *this;
  }
  // A line after the entries, such as a comment that pads the list.
  UpdateList& Line(const std::string& line) {
    tail_ += line + "\n";
    return *this;
  }

  // Without entries, the list has no [UPDATEFILE] section at all.
  std::string Text() const {
    return "[INFO]\nVERSION=" + version_ + "\n" + info_ +
           (files_ ? "[UPDATEFILE]\n" + entries_ : "") + tail_;
  }

 private:
  std::string version_;
  std::string info_;
  int files_ = 0;
  std::string entries_;
  std::string tail_;
};

}  // namespace test_support
