#pragma once
// The text of Config.ini or an update list as UTF-8, whatever encoding its writer chose.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/IniFile.h"

// Decodes `bytes` as ChooseTextEncoding says, ANSI in `ansiCodePage`; throws TWin32Error
// naming the encoding when the bytes are not valid in it.
std::string IniTextToUtf8(std::string_view bytes, UINT ansiCodePage);
// The same with the system's ANSI code page (GetACP).
std::string IniTextToUtf8(std::string_view bytes);
// The decoder of the Windows platform: IniTextToUtf8, or nothing where the bytes are not valid
// (then they are read as they are).
TIniTextDecoder WindowsIniTextDecoder();
