// Loading a PEM bundle into a store in memory, and checking a server's chain against it.
#include "platform/win32/http/CaBundle.h"

#include <string_view>
#include <vector>

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/system/SystemError.h"

namespace win32 {

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
constexpr DWORD kMaxBundle = 4 * 1024 * 1024;

std::string ReadBundle(const std::string& path) {
  const TFileHandle file(CreateFileW(AbsoluteWidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) ThrowLastError("cannot open the CA file " + path);
  std::string text(kMaxBundle, '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), text.data(), kMaxBundle, &read, nullptr))
    ThrowLastError("cannot read the CA file " + path);
  text.resize(read);
  return text;
}

std::vector<BYTE> DecodeBlock(std::string_view block, const std::string& path) {
  DWORD size = 0;
  const auto length = static_cast<DWORD>(block.size());
  if (!CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr))
    ThrowLastError("a certificate of the CA file " + path + " is not base64");
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                            nullptr, nullptr))
    ThrowLastError("a certificate of the CA file " + path + " is not base64");
  der.resize(size);
  return der;
}

// Adds each BEGIN/END CERTIFICATE block; other PEM blocks and text between them are skipped.
int AddCertificates(HCERTSTORE store, std::string_view text, const std::string& path) {
  int added = 0;
  for (std::size_t begin = text.find(kBegin); begin != std::string_view::npos;
       begin = text.find(kBegin, begin + kBegin.size())) {
    const std::size_t end = text.find(kEnd, begin);
    if (end == std::string_view::npos) break;
    const std::vector<BYTE> der = DecodeBlock(text.substr(begin, end + kEnd.size() - begin), path);
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      ThrowLastError("a certificate of the CA file " + path + " cannot be read");
    ++added;
  }
  return added;
}

struct TTrustError {
  DWORD bit;
  const char* text;
};

constexpr TTrustError kTrustErrors[] = {
    {CERT_TRUST_IS_NOT_TIME_VALID, "a certificate has expired or is not yet valid"},
    {CERT_TRUST_IS_REVOKED, "a certificate has been revoked"},
    {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "a signature is not valid"},
    {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "a certificate is not for server use"},
    {CERT_TRUST_IS_UNTRUSTED_ROOT, "the root is not trusted"},
    {CERT_TRUST_IS_CYCLIC, "the chain is cyclic"},
    {CERT_TRUST_INVALID_EXTENSION, "a certificate has an invalid extension"},
    {CERT_TRUST_INVALID_BASIC_CONSTRAINTS, "a certificate may not issue others"},
    {CERT_TRUST_INVALID_NAME_CONSTRAINTS, "a name constraint is not valid"},
    {CERT_TRUST_IS_PARTIAL_CHAIN, "the chain does not reach a root"},
    {CERT_TRUST_IS_EXPLICIT_DISTRUST, "a certificate is distrusted"},
};

// The chain's trust status as CertGetCertificateChain gives it: its bits in hex, as the
// documentation writes them, and what each known bit means.
std::string TrustErrorText(DWORD errors) {
  std::string text;
  for (const TTrustError& known : kTrustErrors)
    if (errors & known.bit) text += (text.empty() ? "" : ", ") + std::string(known.text);
  return (text.empty() ? "trust error" : text) + " (trust status " + HexCode(errors) + ")";
}

}  // namespace

TCaBundle TCaBundle::Load(const std::string& path) {
  TCertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store.Get()) ThrowLastError("cannot make a certificate store for " + path);
  if (AddCertificates(store.Get(), ReadBundle(path), path) == 0)
    throw TWin32Error("the CA file " + path + " holds no certificate", CRYPT_E_NOT_FOUND);
  return TCaBundle(std::move(store));
}

std::string TCaBundle::Refusal(PCCERT_CONTEXT server) const {
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuth};
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, store_.Get(), &parameters, 0, nullptr,
                               &built))
    return "no certificate chain could be built: " + SystemErrorText(GetLastError());
  const TCertChain chain(built);
  // The bundle's authorities are not the system's, so their root counts as untrusted; that
  // alone is forgiven, and only when the root is one of them.
  const DWORD errors = chain.Get()->TrustStatus.dwErrorStatus & ~CERT_TRUST_IS_UNTRUSTED_ROOT;
  if (errors != CERT_TRUST_NO_ERROR)
    return "the certificate chain is not valid: " + TrustErrorText(errors);
  const CERT_SIMPLE_CHAIN* simple = chain.Get()->rgpChain[0];
  const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
  const TCertContext found(CertFindCertificateInStore(store_.Get(), X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, root, nullptr));
  if (!found.Get()) return "the certificate was not issued by an authority of the CA file";
  return {};
}

}  // namespace win32
