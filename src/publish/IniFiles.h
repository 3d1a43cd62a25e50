#pragma once
// INI files as the vendor's tool reads them: straight from disk, bytes as they are.
#include "core/IniFile.h"

// The one source, alive for the whole program.
const TIniSource& ToolIniFiles();
