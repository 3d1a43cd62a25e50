#include "core/RunPlace.h"

namespace {

#ifdef _WIN32
// Windows takes either separator; the one added is the one it shows.
constexpr char kSeparator = '\\';
bool EndsWithSeparator(const std::string& dir) {
  return dir.back() == '/' || dir.back() == '\\';
}
std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("\\/");
}
#else
constexpr char kSeparator = '/';
bool EndsWithSeparator(const std::string& dir) {
  return dir.back() == '/';
}
std::size_t LastSeparator(const std::string& path) {
  return path.rfind('/');
}
#endif

std::string WithTrailingSeparator(std::string dir) {
  if (dir.empty() || !EndsWithSeparator(dir)) dir += kSeparator;
  return dir;
}

}  // namespace

TRunPlace RunPlaceInDir(const std::string& dir) {
  TRunPlace place;
  place.dir = WithTrailingSeparator(dir);
  place.configFile = place.dir + "Config.ini";
  place.programName = kShippedProgramName;
  return place;
}

TRunPlace RunPlaceOfProgram(const std::string& executable) {
  const std::size_t slash = LastSeparator(executable);
  TRunPlace place = RunPlaceInDir(executable.substr(0, slash + 1));  // npos + 1 is 0: no directory
  place.programName = executable.substr(slash + 1);
  return place;
}
