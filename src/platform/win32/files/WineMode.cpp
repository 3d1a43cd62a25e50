// Reading the owner's and everyone's bits from Wine's view, and setting exactly those.
#include "platform/win32/files/WineMode.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

#include "platform/win32/system/LocalMemory.h"
#include "platform/win32/system/SystemError.h"

namespace {

constexpr unsigned kRead = 4, kWrite = 2;

struct TShownBits {
  unsigned owner = 0, others = 0;
};

unsigned BitsOf(ACCESS_MASK mask) {
  return ((mask & FILE_READ_DATA) ? kRead : 0) |
         ((mask & (FILE_WRITE_DATA | FILE_APPEND_DATA)) ? kWrite : 0);
}

bool IsEveryone(PSID sid) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return false;
  const bool equal = EqualSid(sid, everyone);
  FreeSid(everyone);
  return equal;
}

// Wine's list for a mode: an allowing entry for the owner, one denying the owner what others
// have and it has not, and one allowing everyone.
TShownBits ShownBits(PSID owner, PACL dacl) {
  unsigned allowed = 0, denied = 0, others = 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
      continue;
    // Both kinds of entry lay out their mask and SID alike.
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = &ace->SidStart;
    const unsigned bits = BitsOf(ace->Mask);
    const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (owner && EqualSid(sid, owner)) {
      (allows ? allowed : denied) |= bits;
    } else if (allows && IsEveryone(sid)) {
      others |= bits;
    }
  }
  return {allowed & ~denied, others};
}

TShownBits ReadShownBits(const std::wstring& from, const std::string& installed) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) throw TWin32Error("cannot read the access list of " + installed, code);
  const TLocalMemory owned(descriptor);
  return ShownBits(owner, dacl);
}

// The access mask in the hexadecimal form SDDL reads.
std::wstring Mask(unsigned bits) {
  unsigned mask = 0;
  if (bits & kRead) mask |= FILE_READ_DATA;
  if (bits & kWrite) mask |= FILE_WRITE_DATA;
  wchar_t text[16];
  swprintf(text, sizeof text / sizeof *text, L"0x%x", mask);
  return text;
}

// Wine maps an entry for the list's owner onto the owner's bits alone only where that owner is
// not the caller (the caller's own entries reach the group too). So the list names OWNER
// RIGHTS, which no token holds, as its owner: Wine changes no file's owner, and the mode gets
// the owner's bits, and everyone's for the group and others.
std::wstring ListFor(const TShownBits& bits) {
  constexpr wchar_t kOwnerRights[] = L"S-1-3-4";
  std::wstring sddl = std::wstring(L"O:") + kOwnerRights + L"D:P";
  const unsigned refused = (kRead | kWrite) & ~bits.owner;
  if (refused) sddl += L"(D;;" + Mask(refused) + L";;;" + kOwnerRights + L")";
  if (bits.owner) sddl += L"(A;;" + Mask(bits.owner) + L";;;" + kOwnerRights + L")";
  if (bits.others) sddl += L"(A;;" + Mask(bits.others) + L";;;WD)";
  return sddl;
}

}  // namespace

void CarryWineMode(const std::wstring& from, const std::wstring& to, const std::string& installed,
                   const std::string& copy) {
  const std::wstring sddl = ListFor(ReadShownBits(from, installed));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    ThrowLastError("cannot make the access list for " + copy);
  const TLocalMemory owned(descriptor);
  if (!SetFileSecurityW(to.c_str(),
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                            PROTECTED_DACL_SECURITY_INFORMATION,
                        descriptor))
    ThrowLastError("cannot set the mode of " + copy);
}
