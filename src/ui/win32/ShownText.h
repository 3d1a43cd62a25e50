#pragma once
// Text for the screen: UTF-8 to UTF-16 where a bad byte (a name from a server, say) shows as
// U+FFFD instead of failing the label or message it belongs to.
#include <string>
#include <string_view>

std::wstring ShownText(std::string_view utf8);
