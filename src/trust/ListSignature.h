#pragma once
// The signature of an update list: where it lies beside the list, how it is taken into
// memory, and the check of the saved list against the vendor's key.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileText.h"
#include "core/MemoryStream.h"
#include "trust/Minisign.h"

// A real signature file is some 300 bytes, a long trusted comment included; anything far
// beyond that is not one.
constexpr std::size_t kMaxSignatureSize = 4 * 1024;

// The list's address with ".minisig" after its path, before any query or fragment:
// http://h/a/list.ini?x=1 -> http://h/a/list.ini.minisig?x=1
std::string SignatureAddress(const std::string& listAddress);

// The keys of PUBLICKEY: key lines ("RW...") separated by commas, blanks around each ignored.
// While a vendor moves to a new key, Config.ini holds the old and the new one. Fails when any
// part, an empty one included, is not a key.
minisign::TResult ParsePublicKeys(std::string_view text, std::vector<minisign::TPublicKey>& keys);

// Checks the bytes of the saved list, as `list` read them, against the signature file's text,
// each signature with the one of `keys` whose id it names. The list holds when `threshold`
// distinct keys signed it; `signedBy`, when given, receives the ids of those that did.
minisign::TResult VerifyListFile(const TFileText& list,
                                 const std::vector<minisign::TPublicKey>& keys,
                                 const std::string& signature, std::size_t threshold = 1,
                                 std::vector<minisign::TKeyId>* signedBy = nullptr);
