#pragma once
// The upper case that Windows file systems compare names in, for the scripts lists use.
#include <string>

// The capital of `c` in Basic Latin, Latin-1, Latin Extended-A, Greek, Cyrillic, Roman
// numerals, circled and fullwidth Latin; any other code point as it is. NTFS folds a few
// more scripts; names in those are only compared as written.
char32_t UpcaseLikeWindows(char32_t c);
std::u32string UpcaseLikeWindows(std::u32string text);
