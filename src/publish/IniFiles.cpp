/*
 * Hands out one shared INI source that reads whole files in binary and answers nullopt when
 * opening or reading fails.
 */
#include "publish/IniFiles.h"

#include <fstream>
#include <iterator>

#include "core/Utf8Path.h"

namespace {

std::optional<std::string> ReadToolIni(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

const TIniSource& ToolIniFiles() {
  // Built on the first call.
  static const TIniSource files(ReadToolIni);
  return files;
}
