/*
 * Combines minisign signatures made apart into one signature file. ParseGatherOptions sorts the
 * arguments into keys and files; GatherSignatures then parses the keys, reads every signature
 * block, refuses a key id seen twice, verifies the blocks if keys were given and joins their
 * texts. The output is written only after these steps and the size limit have passed, and the
 * report to `messages` comes last.
 */
#include "publish/GatherSignatures.h"

#include <algorithm>
#include <map>

#include "publish/KeyLine.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "publish/RootSigners.h"
#include "publish/SignatureBlocks.h"
#include "trust/ListSignature.h"

namespace {

struct TGathered {
  std::string from;  // the file it came in
  TSignatureBlock block;
};

// Keeps the order of the paths, which becomes the order of the signatures in the output and of the
// key ids in the report. One path may yield several blocks.
std::vector<TGathered> ReadSignatures(const std::vector<std::string>& paths) {
  std::vector<TGathered> gathered;
  for (const std::string& path : paths)
    for (TSignatureBlock& block : SignatureBlocks(path, ReadWholeFile(path)))
      gathered.push_back({path, std::move(block)});
  return gathered;
}

// A key counts once: installations would count a second signature of it for nothing.
void RefuseRepeatedKeys(const std::vector<TGathered>& gathered) {
  std::map<minisign::TKeyId, std::string> seen;
  for (const TGathered& g : gathered) {
    // emplace leaves an entry that is already there alone, so `at` leads to the first file signed
    // by this key, and the refusal can name both.
    const auto [at, added] = seen.emplace(g.block.signature.keyId, g.from);
    if (!added)
      throw ERefusal(g.from + " and " + at->second + " are both signed by key " +
                     minisign::KeyIdText(g.block.signature.keyId) +
                     ", which counts once: gather one signature of each key holder");
  }
}

// The key id only selects the key; Verify then checks the signature over the whole file. A given
// key that signed nothing is no error.
void CheckAgainstKeys(const std::vector<TGathered>& gathered,
                      const std::vector<minisign::TPublicKey>& keys, const std::string& file) {
  const std::string message = ReadWholeFile(file);
  for (const TGathered& g : gathered) {
    const minisign::TKeyId& id = g.block.signature.keyId;
    const auto key = std::ranges::find(keys, id, &minisign::TPublicKey::keyId);
    if (key == keys.end())
      throw ERefusal(g.from + " is signed by key " + minisign::KeyIdText(id) +
                     ", which is none of the keys given with --key");
    if (const minisign::TResult r = minisign::Verify(*key, g.block.signature, message); !r.Ok())
      throw ERefusal(g.from + " (key " + minisign::KeyIdText(id) + ") does not verify " + file +
                     ": " + r.reason + "; was it made for another version of the file?");
  }
}

}  // namespace

TGatherOptions ParseGatherOptions(const std::vector<std::string>& args) {
  TGatherOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--key") {
      // A lone "-" counts as a file name, not as an option.
      if (args[i].starts_with('-') && args[i] != "-")
        throw ERefusal("unknown option " + args[i] + " with --gather-signatures");
      positional.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) throw ERefusal("option --key needs a value");
    options.keys.push_back(args[++i]);
  }
  // The signed file, the output and one signature make three; from the third on, every positional
  // argument is a signature file.
  if (positional.size() < 3)
    throw ERefusal(
        "--gather-signatures needs the signed file, the signature file to write and at least "
        "one signature");
  options.file = positional[0];
  options.output = positional[1];
  options.signatures.assign(positional.begin() + 2, positional.end());
  return options;
}

void GatherSignatures(const TGatherOptions& options, std::ostream& messages) {
  std::vector<minisign::TPublicKey> keys;
  // Keys are parsed before any signature is read, so a bad --key is refused first.
  for (const std::string& value : options.keys) keys.push_back(ParsedKey("--key", value));
  const std::vector<TGathered> gathered = ReadSignatures(options.signatures);
  RefuseRepeatedKeys(gathered);
  if (!keys.empty()) CheckAgainstKeys(gathered, keys, options.file);
  std::string combined;
  for (const TGathered& g : gathered) combined += g.block.text;
  // Checked before the write, so that a refusal leaves an earlier output file as it was.
  if (combined.size() > kMaxSignatureSize)
    throw ERefusal(std::to_string(gathered.size()) + " signatures take " +
                   std::to_string(combined.size()) + " bytes, but installations read at most " +
                   std::to_string(kMaxSignatureSize) + " of a signature file");
  ReplaceWholeFile(options.output, combined);
  messages << "updater-publish: " << options.output << " holds " << gathered.size()
           << " signatures of " << options.file << ", by keys";
  for (const TGathered& g : gathered)
    messages << " " << minisign::KeyIdText(g.block.signature.keyId);
  messages << (keys.empty() ? "; not checked against the file: give each key with --key\n"
                            : "; each verified against the file\n");
  std::vector<TSignatureBlock> blocks;
  for (const TGathered& g : gathered) blocks.push_back(g.block);
  ReportRootSigners(options.file, blocks, messages);
}
