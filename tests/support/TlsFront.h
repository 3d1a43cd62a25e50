#pragma once
// A TLS front for the loopback server: it ends TLS on its own port of 127.0.0.1 with a given
// certificate and passes the bytes both ways to the plain server, so that https tests get the
// same scripted responses, misbehaviours and recorded requests.
#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/UniqueFd.h"

namespace test_support {

class TlsFront {
 public:
  // Starts at once; throws std::runtime_error when the certificate or the socket fails.
  TlsFront(uint16_t backendPort, const std::string& certFile, const std::string& keyFile);
  ~TlsFront();  // closes every connection and joins every thread
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://127.0.0.1:<port>" + pathAndQuery.
  std::string url(const std::string& pathAndQuery) const;
  // TLS handshakes that completed, i.e. clients that accepted the certificate.
  int handshakes() const { return handshakes_; }

 private:
  struct Connection;

  void acceptLoop();
  void relay(Connection& c);

  uint16_t backendPort_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  UniqueFd listenFd_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> handshakes_{0};
  std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread acceptThread_;
};

// A test CA and certificates made with the openssl command in a temporary directory.
struct TestCertificates {
  TestCertificates();

  TempDir dir;
  std::string caCert;      // the CA, to be named in CAFILE
  std::string serverCert;  // issued by the CA for 127.0.0.1 and localhost
  std::string serverKey;
  std::string otherHostCert;  // issued by the CA for another host name only
  std::string otherHostKey;
  std::string selfSignedCert;  // for 127.0.0.1, signed by its own key
  std::string selfSignedKey;
};

}  // namespace test_support
