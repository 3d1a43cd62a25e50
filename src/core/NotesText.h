#pragma once
// What a release's notes may be: plain UTF-8 text of at most kMaxNotesSize bytes. The updater
// prints them to a terminal as they are, and the vendor's tool refuses what the updater would.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxNotesSize = 64 * 1024;

// Why `text` is not plain UTF-8 text, or empty when it is: it must be valid UTF-8 with no
// control character but tab, line feed and carriage return, since an escape sequence printed
// to a terminal could rewrite what the user sees.
std::string NotesTextFault(std::string_view text);
