/*
 * Counts how far a set of gathered signatures satisfies a root document and the one before it, and
 * prints the result. The same signatures are measured twice over the same file bytes, once with
 * the document's own root keys and once with its predecessor's, so a holder named in both counts
 * in each. Too few signatures only change the message; nothing is refused here.
 */
#include "publish/RootSigners.h"

#include <filesystem>
#include <system_error>

#include "core/Utf8Path.h"
#include "publish/Output.h"
#include "publish/Utf8Names.h"
#include "trust/RootDocument.h"
#include "trust/SignatureSet.h"

namespace {

void Report(const std::string& whose, const TRootDocument& root,
            const std::vector<minisign::TSignature>& signatures, const std::string& message,
            std::ostream& messages) {
  // Counts the signers found among the root keys, not the signature blocks, so a signature by some
  // other key does not raise the number.
  const std::size_t count = SignersOf(root.rootKeys, signatures, message).keys.size();
  messages << "updater-publish: " << count << " of the " << root.rootThreshold
           << " signatures it needs of the ROOTKEYs of " << whose;
  if (count < root.rootThreshold)
    messages << ": too few, installations refuse it until the missing ones are gathered";
  messages << "\n";
}

}  // namespace

void ReportRootSigners(const std::string& file, const std::vector<TSignatureBlock>& blocks,
                       std::ostream& messages) {
  const std::string message = ReadWholeFile(file);
  TRootDocument own;
  if (!ParseRootDocument(message, own).Ok()) return;  // a list, or no root version to count
  std::vector<minisign::TSignature> signatures;
  for (const TSignatureBlock& block : blocks) signatures.push_back(block.signature);
  Report(file + " itself", own, signatures, message, messages);
  if (own.version == 1) {
    messages << "updater-publish: version 1 also needs one key of PUBLICKEY (version 0); give "
                "those keys with --key to check them\n";
    return;
  }
  // The predecessor is found by the version inside the document, not by the file's own name:
  // VERSION=3 leads to 2.ini in the same directory. If that is absent or does not parse, only the
  // first count is reported.
  const std::string before =
      Utf8String(Utf8Path(file).parent_path() / (std::to_string(own.version - 1) + ".ini"));
  std::error_code error;
  TRootDocument previous;
  if (!std::filesystem::is_regular_file(Utf8Path(before), error) ||
      !ParseRootDocument(ReadWholeFile(before), previous).Ok())
    return;
  Report(before, previous, signatures, message, messages);
}
