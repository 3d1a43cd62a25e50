#pragma once
// UTF-8 and the UTF-16 that every W call takes, converted strictly: bad input is an error.
#include <windows.h>

#include <string>
#include <string_view>

// Both throw TWin32Error naming the text's length and the reason on input that is not valid
// UTF-8 or UTF-16 (a lone surrogate, a cut sequence), never a replacement character.
std::wstring Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::wstring_view utf16);

// `bytes` in code page `codePage` (936 for GBK), strictly as well.
std::wstring CodePageToUtf16(std::string_view bytes, UINT codePage);
