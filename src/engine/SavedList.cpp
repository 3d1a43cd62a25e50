#include "engine/SavedList.h"

#include "core/GlobalFunction.h"
#include "engine/RunFiles.h"

std::string SavedListFile(const std::string& address, TRunFiles& files) {
  const std::string name = GetUrlFileName(address);
  const std::size_t query = name.find('?');
  if (query == std::string::npos || !files.NamesItCannotHold({name}).front()) return AppPath + name;
  return AppPath + name.substr(0, query);
}
