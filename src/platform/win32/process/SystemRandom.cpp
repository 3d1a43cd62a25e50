#include "platform/win32/process/SystemRandom.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/win32/system/NtStatus.h"

uint64_t TSystemRandom::Draw() {
  uint64_t bits = 0;
  CheckNtStatus(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits,
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG),
                "BCryptGenRandom");
  return bits;
}
