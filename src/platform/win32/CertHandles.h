/*
 * Ties the release of each handle to the end of its owner's scope, so an early return or an
 * exception cannot leak it. The owners take over a raw handle, lend it through Get and accept
 * null, for which nothing is released. None can be copied, since two owners would release one
 * handle twice; only the store's owner can be moved, which leaves the source null.
 */
#pragma once
// Owners of the three CryptoAPI handle kinds the CA check uses: a store, a certificate and a
// chain.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <utility>

namespace win32 {

class TCertStore {
 public:
  explicit TCertStore(HCERTSTORE store) : store_(store) {}
  ~TCertStore() {
    // With flag 0 the store's memory stays until the last certificate context taken from it is
    // freed, so the two may go in either order.
    if (store_) CertCloseStore(store_, 0);
  }
  TCertStore(TCertStore&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
  TCertStore& operator=(TCertStore&&) = delete;
  TCertStore(const TCertStore&) = delete;
  TCertStore& operator=(const TCertStore&) = delete;

  HCERTSTORE Get() const { return store_; }

 private:
  HCERTSTORE store_;
};

class TCertContext {
 public:
  explicit TCertContext(PCCERT_CONTEXT context) : context_(context) {}
  ~TCertContext() {
    if (context_) CertFreeCertificateContext(context_);
  }
  TCertContext(const TCertContext&) = delete;
  TCertContext& operator=(const TCertContext&) = delete;

  PCCERT_CONTEXT Get() const { return context_; }

 private:
  PCCERT_CONTEXT context_;
};

class TCertChain {
 public:
  explicit TCertChain(PCCERT_CHAIN_CONTEXT chain) : chain_(chain) {}
  ~TCertChain() {
    if (chain_) CertFreeCertificateChain(chain_);
  }
  TCertChain(const TCertChain&) = delete;
  TCertChain& operator=(const TCertChain&) = delete;

  PCCERT_CHAIN_CONTEXT Get() const { return chain_; }

 private:
  PCCERT_CHAIN_CONTEXT chain_;
};

}  // namespace win32
