#pragma once
// INI files as a run reads them: through its files interface, decoded as its platform says.
#include <optional>
#include <string>

#include "core/IniFile.h"
#include "engine/RunFiles.h"

class TRunIni final : public TIniSource {
 public:
  TRunIni(TRunFiles& files, TIniTextDecoder decoder) : files_(files), decoder_(decoder) {}
  std::optional<std::string> IniText(const std::string& path) const override;

 private:
  TRunFiles& files_;
  TIniTextDecoder decoder_;
};
