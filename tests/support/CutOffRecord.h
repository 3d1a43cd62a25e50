#pragma once
// The record a run keeps of its entries (kEntriesFileName), as a run that was cut off while
// downloading NAME left it: which listed file the NAME.bak in the directory is the beginning of.
#include <string>

#include "support/Sha256Hex.h"

namespace test_support {

// A record of release 2.0 saying that NAME.bak is the beginning of a download of `content`.
inline std::string CutOffRecordText(const std::string& name, const std::string& content) {
  return "version 2.0\nfile " + Sha256Hex(content) + " " + std::to_string(content.size()) + " " +
         name + "\n";
}

}  // namespace test_support
