#pragma once
// Owners of the three CryptoAPI handle kinds the CA check uses: a store, a certificate and a
// chain.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include "platform/win32/system/OwnedHandle.h"

namespace win32 {

inline void CloseCertStore(HCERTSTORE store) {
  CertCloseStore(store, 0);
}
inline void FreeCertContext(PCCERT_CONTEXT context) {
  CertFreeCertificateContext(context);
}
inline void FreeCertChain(PCCERT_CHAIN_CONTEXT chain) {
  CertFreeCertificateChain(chain);
}

using TCertStore = TOwnedHandle<HCERTSTORE, CloseCertStore>;
using TCertContext = TOwnedHandle<PCCERT_CONTEXT, FreeCertContext>;
using TCertChain = TOwnedHandle<PCCERT_CHAIN_CONTEXT, FreeCertChain>;

}  // namespace win32
