#pragma once
// Owns a libgcrypt S-expression, released once.
#include <gcrypt.h>

#include <utility>

namespace win32 {

class TGcryptSexp {
 public:
  TGcryptSexp() = default;
  ~TGcryptSexp() {
    if (sexp_) gcry_sexp_release(sexp_);
  }
  TGcryptSexp(const TGcryptSexp&) = delete;
  TGcryptSexp& operator=(const TGcryptSexp&) = delete;

  gcry_sexp_t Get() const { return sexp_; }
  // For gcry_sexp_build to fill.
  gcry_sexp_t* Out() { return &sexp_; }

 private:
  gcry_sexp_t sexp_ = nullptr;
};

}  // namespace win32
