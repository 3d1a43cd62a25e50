#pragma once
// The signature of an update list: where it lies beside the list, how it is taken into
// memory, and the check of the saved list against the vendor's key.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "Minisign.h"
#include "platform/Stream.h"

// A real signature file is some 300 bytes, a long trusted comment included; anything far
// beyond that is not one.
constexpr std::size_t kMaxSignatureSize = 4 * 1024;

// Thrown by TMemoryStream::Write when the body would pass its limit; ends the transfer.
class EBodyTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Collects a body in memory, up to a limit.
class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(std::size_t limit) : limit_(limit) {}
  void Write(const char* data, std::size_t size) override;
  const std::string& Text() const { return text_; }

 private:
  std::size_t limit_;
  std::string text_;
};

// The list's address with ".minisig" after its path, before any query or fragment:
// http://h/a/list.ini?x=1 -> http://h/a/list.ini.minisig?x=1
std::string SignatureAddress(const std::string& listAddress);

// Checks the bytes of the saved list `listFile` against the signature file's text.
minisign::TResult VerifyListFile(const std::string& listFile, const minisign::TPublicKey& key,
                                 const std::string& signature);
