// The words a failure carries on Windows: the system's text where it has one, a text of our own
// for the common network and certificate errors where Wine has none, and the code as its
// documentation writes it.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <winhttp.h>

#include <string>

#include "platform/win32/http/CaBundle.h"
#include "platform/win32/system/SystemError.h"
#include "support/Files.h"
#include "support/WinTempDir.h"

namespace {

TEST(SystemErrorText, SaysWhatTheCommonErrorsMeanWithTheirCodes) {
  const struct {
    DWORD code;
    const char* codeText;  // how the code is written
  } cases[] = {
      {ERROR_ACCESS_DENIED, "(5)"},
      {ERROR_WINHTTP_TIMEOUT, "(12002)"},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, "(12007)"},
      {ERROR_WINHTTP_CANNOT_CONNECT, "(12029)"},
      {ERROR_WINHTTP_CONNECTION_ERROR, "(12030)"},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "(12152)"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "(12157)"},
      {ERROR_WINHTTP_SECURE_FAILURE, "(12175)"},
      {static_cast<DWORD>(CERT_E_UNTRUSTEDROOT), "(0x800B0109)"},
      {static_cast<DWORD>(CERT_E_EXPIRED), "(0x800B0101)"},
      {static_cast<DWORD>(CRYPT_E_NOT_FOUND), "(0x80092004)"},
      {static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), "(0x8009310B)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeText);
    const std::string text = SystemErrorText(c.code);
    EXPECT_TRUE(text.ends_with(std::string(" ") + c.codeText)) << text;
    EXPECT_EQ(text.find("system error"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string(c.codeText).size() + 8) << text;
    // A code with the high bit set is never written in decimal.
    if (c.code & 0x80000000u) {
      EXPECT_EQ(text.find(std::to_string(c.code)), std::string::npos) << text;
    }
  }
}

TEST(SystemErrorText, AnUnknownCodeStillSaysItsNumber) {
  EXPECT_EQ(SystemErrorText(0x7654321), "system error (124076833)");
  EXPECT_EQ(SystemErrorText(0xE7654321), "system error (0xE7654321)");
}

// A CA file that cannot be used says so with the certificate store's code in hex.
TEST(CaBundle, ACaFileThatCannotBeReadSaysWhyInWords) {
  const win32_test::TWinTempDir dir;
  const struct {
    const char* what;
    const char* content;
    const char* code;
  } cases[] = {
      {"no certificate in it", "just text\n", "(0x80092004)"},
      {"a block that is no certificate",
       "-----BEGIN CERTIFICATE-----\nAAAAAAAAAAAAAAAA\n-----END CERTIFICATE-----\n", "(0x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Path("bundle.pem");
    ASSERT_TRUE(win32_test::WriteWholeFile(dir.Wide("bundle.pem"), c.content));
    try {
      win32::TCaBundle::Load(path);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_NE(text.find(c.code), std::string::npos) << text;
      EXPECT_EQ(text.find("system error"), std::string::npos) << text;
      EXPECT_EQ(text.find("(21"), std::string::npos) << text;  // 0x80... in decimal
    }
  }
}

}  // namespace
