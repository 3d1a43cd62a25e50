/*
 * Settles the product of a release and produces the text of its Config.ini. ReleaseProduct comes
 * first, as its result is passed to ReleaseConfigText, which edits the source in memory, reads the
 * result back from a scratch file and returns it only if the values survived. The source file
 * itself is not changed.
 */
#include "publish/ReleaseConfig.h"

#include <filesystem>
#include <system_error>

#include "core/IniFile.h"
#include "core/Utf8Path.h"
#include "publish/ConfigVersion.h"
#include "publish/IniFiles.h"
#include "publish/KeyLine.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "trust/Minisign.h"

namespace {

std::string JoinedKeys(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    // The comma goes in before each key but the first: two keys give "K1,K2", none gives an empty
    // string, which leaves the file's own PUBLICKEY alone.
    if (!joined.empty()) joined += ',';
    joined += KeyLine("--public-key", value);
  }
  return joined;
}

}  // namespace

std::string ReleaseProduct(const std::optional<std::string>& given, const std::string& config) {
  const std::string named = ReadIniString(ToolIniFiles(), config, "UPDATE", "PRODUCT");
  // With only one of the two named, that one is the product; with neither, the result is empty.
  if (!given || named.empty()) return given.value_or(named);
  if (*given == named) return named;
  throw ERefusal("--product " + *given + " differs from [UPDATE] PRODUCT \"" + named + "\" of " +
                 config + ": installations that took this release would refuse its lists");
}

std::string ReleaseConfigText(const std::string& source, const std::string& version,
                              const std::vector<std::string>& keys, const std::string& product) {
  // Done first, so a bad key is refused before the source is read.
  const std::string publicKey = JoinedKeys(keys);
  std::string text = WithInfoVersion(ReadWholeFile(source), version);
  if (!publicKey.empty()) text = WithIniValue(text, "UPDATE", "PUBLICKEY", publicKey);
  if (!product.empty()) text = WithIniValue(text, "UPDATE", "PRODUCT", product);
  std::string versionBack;
  std::string keysBack;
  std::string productBack;
  // The edits work on text, but what counts is what an INI reader finds in it, so the values are
  // compared as read from a file.
  WithScratchFile(text, [&](const std::string& path) {
    versionBack = ReadIniString(ToolIniFiles(), path, "INFO", "VERSION");
    keysBack = ReadIniString(ToolIniFiles(), path, "UPDATE", "PUBLICKEY");
    productBack = ReadIniString(ToolIniFiles(), path, "UPDATE", "PRODUCT");
  });
  if (versionBack != version)
    throw ERefusal("--config " + source + ": cannot set [INFO] VERSION in this file");
  if (!publicKey.empty() && keysBack != publicKey)
    throw ERefusal("--config " + source + ": cannot set [UPDATE] PUBLICKEY in this file");
  // Compared even when product is empty, unlike the keys: the file must then name no product
  // either.
  if (productBack != product)
    throw ERefusal("--config " + source + ": cannot set [UPDATE] PRODUCT in this file");
  return text;
}
