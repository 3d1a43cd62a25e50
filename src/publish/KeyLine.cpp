/*
 * Accepts a public key either as its text or as the path of a file holding it, and tries the text
 * first.
 */
#include "publish/KeyLine.h"

#include <filesystem>
#include <system_error>

#include "core/Utf8Path.h"
#include "publish/Output.h"
#include "publish/Refusal.h"

std::string KeyLine(const std::string& option, const std::string& value) {
  minisign::TPublicKey key;
  if (minisign::ParsePublicKey(value, key).Ok()) return value;
  std::error_code error;
  if (std::filesystem::is_regular_file(Utf8Path(value), error)) {
    std::string text = ReadWholeFile(value);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Only the last line is returned: "comment\nRW..." gives "RW...", and the trimming above keeps
    // a closing line break from making it empty.
    const std::string line = text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
    if (minisign::ParsePublicKey(text, key).Ok()) return line;
  }
  throw ERefusal(option + " " + value +
                 " is neither a minisign public key (\"RW...\") nor a .pub file holding one");
}

minisign::TPublicKey ParsedKey(const std::string& option, const std::string& value) {
  minisign::TPublicKey key;
  minisign::ParsePublicKey(KeyLine(option, value), key);
  return key;
}
