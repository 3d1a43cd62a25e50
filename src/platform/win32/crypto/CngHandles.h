#pragma once
// Owners of the two CNG handle kinds the hashes use: an algorithm provider and a hash.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/win32/system/OwnedHandle.h"

namespace win32 {

inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) {
  BCryptCloseAlgorithmProvider(handle, 0);
}
inline void DestroyHash(BCRYPT_HASH_HANDLE handle) {
  BCryptDestroyHash(handle);
}

using TAlgorithmHandle = TOwnedHandle<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
using THashHandle = TOwnedHandle<BCRYPT_HASH_HANDLE, DestroyHash>;

}  // namespace win32
