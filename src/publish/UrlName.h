#pragma once
// Which file names can stand as they are at the end of a file's URL in the list. The updater
// installs a file under the last part of its URL, byte for byte, and never decodes it; so the
// list holds the name itself, and only names that every client sends and every server finds
// under that very name can be published.
#include <string>
#include <string_view>

// Why `name` cannot end a URL of the list, naming the character at fault; empty when it can.
std::string UrlNameProblem(std::string_view name);
