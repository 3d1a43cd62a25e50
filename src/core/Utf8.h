#pragma once
// Strict UTF-8 decoding: the code points of a text, or nothing when it is not valid UTF-8; and
// the way back.
#include <optional>
#include <string>
#include <string_view>

// nullopt for overlong forms, surrogates, code points past U+10FFFF and cut-off sequences.
std::optional<std::u32string> DecodeUtf8(std::string_view text);
// Whether DecodeUtf8 would take `text`.
bool IsValidUtf8(std::string_view text);
// The UTF-8 form of code points that DecodeUtf8 gave.
std::string EncodeUtf8(std::u32string_view points);
