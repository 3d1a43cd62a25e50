#pragma once
// The certificate authorities of a CAFILE: a server's certificate is trusted only when its
// chain ends at one of them, never at one of the system's.
#include <string>

#include "platform/win32/http/CertHandles.h"

namespace win32 {

class TCaBundle {
 public:
  // Reads every certificate of the PEM file at `path` (absolute); throws TWin32Error naming
  // the path when it cannot be read or holds no certificate.
  static TCaBundle Load(const std::string& path);

  // Empty when `server` chains to one of the bundle's authorities for server use; otherwise
  // why not.
  std::string Refusal(PCCERT_CONTEXT server) const;

 private:
  explicit TCaBundle(TCertStore store) : store_(std::move(store)) {}
  TCertStore store_;
};

}  // namespace win32
