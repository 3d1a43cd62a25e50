// Adds a PEM certificate to the machine's trusted roots of the Wine prefix it runs in, as an
// administrator would on Windows: trust_root.exe CA.pem
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: trust_root.exe CA.pem\n", stderr);
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  // With a null buffer this call decodes nothing and only stores the number of bytes needed in
  // size.
  if (pem.empty() ||
      !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "not a PEM certificate (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<BYTE> der(size);
  // The second call fills the buffer and sets size to the bytes really written, which is the
  // length handed to the store below.
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &size, nullptr, nullptr);
  // The machine-wide store makes the root count for every user of the prefix, not just the one
  // running this.
  const HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!root) {
    std::fprintf(stderr, "cannot open the machine's root store (error %lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing entry lets the program run again with the same certificate without
  // failing.
  const bool added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Read before the store is closed, since that call may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CertCloseStore(root, 0);
  if (!added) {
    std::fprintf(stderr, "cannot add the certificate (error %lu)\n", error);
    return 1;
  }
  return 0;
}
