#pragma once
// The minisign public keys the tool is given on its command line.
#include <string>

#include "trust/Minisign.h"

// The "RW..." line of `value`, the key itself or a minisign .pub file holding it. Throws
// ERefusal, naming `option` and the value, when it is neither.
std::string KeyLine(const std::string& option, const std::string& value);
// The key of `value`, as KeyLine reads it.
minisign::TPublicKey ParsedKey(const std::string& option, const std::string& value);
