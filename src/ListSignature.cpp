/*
 * Derives the signature's address, collects its body under a size limit, and checks the saved
 * list's bytes against it.
 */
#include "ListSignature.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

void TMemoryStream::Write(const char* data, std::size_t size) {
  // Subtracting cannot wrap, as text_ never outgrows limit_: with a limit of 4096 and 4000 bytes
  // held, 96 more fit and 97 throw.
  if (size > limit_ - text_.size())
    throw EBodyTooLarge("body longer than " + std::to_string(limit_) + " bytes");
  text_.append(data, size);
}

std::string SignatureAddress(const std::string& listAddress) {
  // Whichever of ? and # comes first ends the path, so a ? inside a fragment stays there.
  const std::size_t end = listAddress.find_first_of("?#");
  if (end == std::string::npos) return listAddress + ".minisig";
  return listAddress.substr(0, end) + ".minisig" + listAddress.substr(end);
}

minisign::TResult VerifyListFile(const std::string& listFile, const minisign::TPublicKey& key,
                                 const std::string& signature) {
  std::ifstream in(listFile, std::ios::binary);
  if (!in) return {minisign::TError::Malformed, listFile + ": " + std::strerror(errno)};
  const std::string list{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {minisign::TError::Malformed, listFile + ": read error"};
  minisign::TSignature parsed;
  if (minisign::TResult r = minisign::ParseSignature(signature, parsed); !r.Ok()) return r;
  return minisign::Verify(key, parsed, list);
}
