#pragma once
// INI files as a run reads them: through its files interface, decoded as its platform says.
#include "core/IniFile.h"
#include "engine/RunFiles.h"

class TRunIni final : public TIniSource {
 public:
  TRunIni(TRunFiles& files, TIniTextDecoder decoder);
};
