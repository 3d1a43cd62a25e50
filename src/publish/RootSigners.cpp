#include "publish/RootSigners.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "core/IniFile.h"
#include "core/Utf8Path.h"
#include "publish/IniFiles.h"
#include "publish/Output.h"
#include "publish/Utf8Names.h"

namespace {

struct TRootKeys {
  std::size_t threshold = 0;
  std::vector<minisign::TPublicKey> keys;
};

// A whole number of at most 9 digits, or nothing.
std::optional<std::size_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoul(text);
}

TRootKeys RootKeysOf(const std::string& path) {
  TRootKeys root;
  root.threshold = Number(ReadIniString(ToolIniFiles(), path, "ROOT", "ROOTTHRESHOLD")).value_or(0);
  for (int n = 1;; ++n) {
    const std::string line =
        ReadIniString(ToolIniFiles(), path, "ROOT", "ROOTKEY" + std::to_string(n));
    minisign::TPublicKey key;
    if (line.empty() || !minisign::ParsePublicKey(line, key).Ok()) return root;
    root.keys.push_back(key);
  }
}

// The keys of `root` whose signature of `message` holds, each once.
std::size_t SignedBy(const TRootKeys& root, const std::vector<TSignatureBlock>& signatures,
                     const std::string& message) {
  std::set<minisign::TKeyId> signers;
  for (const TSignatureBlock& block : signatures)
    for (const minisign::TPublicKey& key : root.keys)
      if (minisign::Verify(key, block.signature, message).Ok()) signers.insert(key.keyId);
  return signers.size();
}

void Report(const std::string& whose, const TRootKeys& root, std::size_t count,
            std::ostream& messages) {
  messages << "updater-publish: " << count << " of the " << root.threshold
           << " signatures it needs of the ROOTKEYs of " << whose;
  if (count < root.threshold)
    messages << ": too few, installations refuse it until the missing ones are gathered";
  messages << "\n";
}

}  // namespace

void ReportRootSigners(const std::string& file, const std::vector<TSignatureBlock>& signatures,
                       std::ostream& messages) {
  const std::optional<std::size_t> version =
      Number(ReadIniString(ToolIniFiles(), file, "ROOT", "VERSION"));
  if (!version || *version == 0) return;
  const std::string message = ReadWholeFile(file);
  const TRootKeys own = RootKeysOf(file);
  Report(file + " itself", own, SignedBy(own, signatures, message), messages);
  if (*version == 1) {
    messages << "updater-publish: version 1 also needs one key of PUBLICKEY (version 0); give "
                "those keys with --key to check them\n";
    return;
  }
  const std::string before =
      Utf8String(Utf8Path(file).parent_path() / (std::to_string(*version - 1) + ".ini"));
  std::error_code error;
  if (!std::filesystem::exists(Utf8Path(before), error)) return;
  const TRootKeys previous = RootKeysOf(before);
  Report(before, previous, SignedBy(previous, signatures, message), messages);
}
