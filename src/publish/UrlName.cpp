#include "publish/UrlName.h"

#include <cstdio>

#include "core/Utf8.h"

namespace {

// What the clients do with a name's bytes, measured: libcurl sends bytes above 0x7F as %xx and
// refuses a blank, which the Linux updater sends as %20; WinHTTP sends both as %XX, as it does
// "[]^`{}|\"<>". A server decodes %XX in the path before it looks for the file, so all of these
// reach it as the name. Unreserved characters and these sub-delimiters pass unchanged.
bool PassesUnchanged(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&'(),;=@ ").find(c) != std::string_view::npos;
}

std::string Quoted(char c) {
  return std::string("'") + c + "'";
}

std::string ControlCharacter(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
  return std::string("the control character ") + text +
         " cannot stand in a URL, nor in a line of the list";
}

// Why the ASCII character `c` cannot stand in the name unencoded.
std::string CharacterProblem(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return ControlCharacter(c);
  switch (c) {
    case '%':
      return "'%' cannot stand in a file's URL: servers decode %XX in a path, so they would look "
             "for another name (\"a%41\" as \"aA\"), and refuse a '%' without two hex digits";
    case '#':
      return "'#' cannot stand in a file's URL: it starts a fragment, which clients never send, "
             "so the server would be asked for the name up to the '#'";
    case '?':
      return "'?' cannot stand in a file's URL: it starts the query, so the server would be "
             "asked for the name up to the '?'";
    case '+':
      return "'+' cannot stand in a file's URL: Amazon S3 and stores like it read '+' in a path "
             "as a blank, so they would look for another name";
    case '*':
    case '"':
    case '<':
    case '>':
    case '|':
      return Quoted(c) +
             " cannot stand in a file name on Windows, so installations there "
             "would refuse the file";
    default:
      return Quoted(c) +
             " cannot stand unencoded in a URL, and the Linux updater sends it as it is: "
             "servers and CDNs may refuse the request";
  }
}

}  // namespace

std::string UrlNameProblem(std::string_view name) {
  if (!IsValidUtf8(name))
    return "the name is not valid UTF-8, so Windows installations cannot name the file and "
           "servers could not find it under one spelling";
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80 || PassesUnchanged(c)) continue;
    return CharacterProblem(c);
  }
  if (name.ends_with(' '))
    return "a blank at its end would be lost: the list's reader trims the blanks around a value";
  return {};
}
