// Copies attributes and the DACL from one file to another; under Wine, the mode instead.
#include "platform/win32/files/CarryOver.h"

#include <aclapi.h>

#include "platform/win32/files/Paths.h"
#include "platform/win32/files/WineMode.h"
#include "platform/win32/system/LocalMemory.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Wine.h"

namespace {

constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A protected list stays protected; an inheriting one goes on inheriting from the directory.
SECURITY_INFORMATION DaclKind(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  return DACL_SECURITY_INFORMATION |
         ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
}

// SetFileSecurityW writes the list as it is, inherited entries included, so the copy ends up
// with exactly the installed file's list.
void CarryAcl(const std::wstring& from, const std::wstring& to, const std::string& installed,
              const std::string& copy) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) throw TWin32Error("cannot read the access list of " + installed, code);
  const TLocalMemory owned(descriptor);
  if (!SetFileSecurityW(to.c_str(), DaclKind(descriptor), descriptor))
    ThrowLastError("cannot set the access list of " + copy);
}

void CarryAttributes(DWORD attributes, const std::wstring& to, const std::string& copy) {
  const DWORD carried = attributes & kCarriedAttributes;
  if (!SetFileAttributesW(to.c_str(), carried ? carried : FILE_ATTRIBUTE_NORMAL))
    ThrowLastError("cannot set the attributes of " + copy);
}

}  // namespace

void CarryAttributesAndAcl(const std::string& installed, const std::string& copy) {
  const std::wstring from = AbsoluteWidePath(installed);
  const std::wstring to = AbsoluteWidePath(copy);
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    ThrowLastError("cannot read the attributes of " + installed);
  if (UnderWine()) {
    // Wine keeps no list, only the mode, which the attributes change too (clearing read-only
    // adds write bits): the mode is set last, to exactly what the installed file shows.
    CarryAttributes(attributes, to, copy);
    CarryWineMode(from, to, installed, copy);
    return;
  }
  CarryAcl(from, to, installed, copy);
  CarryAttributes(attributes, to, copy);
}
