#pragma once
// The addresses the list's files are served from.
#include <string>
#include <string_view>

// Why `url` cannot be the address of a directory of files in the list (another scheme than
// http or https, a blank, a control character, '?', '#', '\' or '"'); empty when it can.
std::string BaseUrlProblem(std::string_view url);
// "scheme://host:port" of an http or https URL: the server it names.
std::string_view UrlOrigin(std::string_view url);
