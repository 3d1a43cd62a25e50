#pragma once
// A signature file that holds one or several minisign signatures one after another, each the
// usual four lines, as key holders who sign apart each send one.
#include <string>
#include <string_view>
#include <vector>

#include "trust/Minisign.h"

struct TSignatureBlock {
  std::string text;  // its four lines, each ending with '\n'
  minisign::TSignature signature;
};

// The signatures of `text` in their order. Throws ERefusal naming `path` and the signature
// (first, second, ...) that is not one.
std::vector<TSignatureBlock> SignatureBlocks(const std::string& path, std::string_view text);
