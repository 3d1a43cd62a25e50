#pragma once
// updater-publish --gather-signatures: the signatures that key holders made apart, each with
// minisign on their own machine, combined into the one signature file installations read.
#include <ostream>
#include <string>
#include <vector>

struct TGatherOptions {
  std::string file;                     // the signed file: a list or a root version
  std::string output;                   // the combined signature file
  std::vector<std::string> signatures;  // the holders' .minisig files
  std::vector<std::string> keys;        // --key: when given, each signature must verify by one
};

// `args` after "--gather-signatures". Throws ERefusal for a command line it cannot use.
TGatherOptions ParseGatherOptions(const std::vector<std::string>& args);

// Writes the output only when every signature is well formed, no key signed twice and, with
// keys, each verifies `file` by one of them. Throws ERefusal naming the signature at fault.
void GatherSignatures(const TGatherOptions& options, std::ostream& messages);
