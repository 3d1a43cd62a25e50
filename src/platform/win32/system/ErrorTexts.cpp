// A short table of texts for WinHTTP's and the certificate checks' errors.
#include "platform/win32/system/ErrorTexts.h"

// After windows.h, which they need.
#include <wincrypt.h>
#include <winhttp.h>

namespace {

struct TKnownError {
  DWORD code;
  const char* text;
};

constexpr TKnownError kKnownErrors[] = {
    {ERROR_WINHTTP_TIMEOUT, "The operation timed out"},
    {ERROR_WINHTTP_INTERNAL_ERROR, "An internal error occurred in WinHTTP"},
    {ERROR_WINHTTP_INVALID_URL, "The URL is invalid"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
    {ERROR_WINHTTP_LOGIN_FAILURE, "The login attempt failed"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "The operation was canceled"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "A connection with the server could not be established"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "The connection with the server was reset or terminated"},
    {ERROR_WINHTTP_RESEND_REQUEST, "The request must be sent again"},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
     "The server's certificate has expired or is not yet valid"},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "The server's certificate is for another host name"},
    {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, "The server asks for a client certificate"},
    {ERROR_WINHTTP_SECURE_INVALID_CA,
     "The server's certificate was issued by an untrusted authority"},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED,
     "The revocation of the server's certificate could not be checked"},
    {ERROR_WINHTTP_HEADER_NOT_FOUND, "The requested header could not be found"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
     "The server returned an invalid or unrecognized response"},
    {ERROR_WINHTTP_REDIRECT_FAILED, "The redirect failed"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "An error occurred in the secure channel"},
    {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "The proxy auto-config script has an error"},
    {ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, "The proxy auto-config script could not be fetched"},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, "The server's certificate is invalid"},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, "The server's certificate has been revoked"},
    {ERROR_WINHTTP_SECURE_FAILURE, "A security error occurred in the secure channel"},
    {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, "The server's certificate is not for server use"},
    {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, "The server's headers are too large"},
    {WSAETIMEDOUT, "The connection timed out"},
    {static_cast<DWORD>(CRYPT_E_BAD_ENCODE), "The certificate could not be decoded"},
    {static_cast<DWORD>(CRYPT_E_NOT_FOUND), "Cannot find the object or property"},
    {static_cast<DWORD>(CRYPT_E_REVOKED), "The certificate has been revoked"},
    {static_cast<DWORD>(CRYPT_E_NO_REVOCATION_CHECK),
     "The certificate's revocation cannot be checked"},
    {static_cast<DWORD>(CRYPT_E_REVOCATION_OFFLINE), "The revocation server was offline"},
    {static_cast<DWORD>(CRYPT_E_ASN1_EOD), "The certificate's data ends too early (ASN.1)"},
    {static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT), "The certificate's data is corrupt (ASN.1)"},
    {static_cast<DWORD>(CRYPT_E_ASN1_BADPDU), "The certificate's data is not valid (ASN.1)"},
    {static_cast<DWORD>(CRYPT_E_ASN1_BADTAG), "The certificate's data has a bad tag (ASN.1)"},
    {static_cast<DWORD>(TRUST_E_CERT_SIGNATURE), "The certificate's signature is not valid"},
    {static_cast<DWORD>(CERT_E_EXPIRED), "The certificate has expired or is not yet valid"},
    {static_cast<DWORD>(CERT_E_UNTRUSTEDROOT), "The certificate chain ends in an untrusted root"},
    {static_cast<DWORD>(CERT_E_CHAINING), "No certificate chain could be built to a trusted root"},
    {static_cast<DWORD>(CERT_E_CN_NO_MATCH), "The certificate's name does not match the host"},
    {static_cast<DWORD>(CERT_E_WRONG_USAGE),
     "The certificate is not valid for the requested usage"},
    {static_cast<DWORD>(CERT_E_UNTRUSTEDCA),
     "The certificate was issued by an untrusted authority"},
};

}  // namespace

const char* KnownErrorText(DWORD code) {
  for (const TKnownError& known : kKnownErrors)
    if (known.code == code) return known.text;
  return nullptr;
}
