/*
 * Ends TLS on a loopback port, copies the decrypted bytes to and from a plain backend, and makes
 * short-lived certificates with the openssl program. The constructor binds and starts the accept
 * thread; each accepted client gets a Connection whose own thread runs relay() until either side
 * ends. The loops watch stopping_ between short polls, while mu_ guards connections_ and the
 * moment a backend is stored. Destruction must keep its order: stop accepting, shut the sockets
 * down, then join the relay threads.
 */
#include "support/TlsFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "support/RunProgram.h"

namespace test_support {

namespace {

// Upper limit of one poll, so an idle loop looks at stopping_ about ten times a second.
constexpr int kSliceMs = 100;

// Reads errno, so call it straight after the system call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("TlsFront: " + what + ": " + std::strerror(errno));
}

UniqueFd ConnectLoopback(uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  // Sends small pieces at once instead of holding them back until earlier data is acknowledged.
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send() may take only part: of 16384 bytes with 10000 taken, the next round offers the remaining
// 6384.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

struct TlsFront::Connection {
  UniqueFd client;
  UniqueFd backend;
  std::thread thread;

  // Joins while both descriptors still exist, because relay() uses them through a reference;
  // destroying a joinable std::thread would also end the program.
  ~Connection() {
    if (thread.joinable()) thread.join();
  }
  // Wakes the thread out of any blocking call.
  void close() {
    ::shutdown(client.get(), SHUT_RDWR);
    // There is no backend yet while the handshake is still running.
    if (backend) ::shutdown(backend.get(), SHUT_RDWR);
  }
};

TlsFront::TlsFront(uint16_t backendPort, const std::string& certFile, const std::string& keyFile)
    : backendPort_(backendPort), ctx_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
  // OpenSSL writes with write(), which raises SIGPIPE on a client that has gone.
  std::signal(SIGPIPE, SIG_IGN);
  if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_.get(), certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_.get()) != 1)
    throw std::runtime_error("TlsFront: cannot load " + certFile + " and " + keyFile);
  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock) fail("socket");
  // sin_port stays 0, so the kernel picks a free port, which getsockname() then reports.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
  if (::listen(sock.get(), SOMAXCONN) != 0) fail("listen");
  socklen_t len = sizeof addr;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
  port_ = ntohs(addr.sin_port);
  // Must be in place before the thread starts, since acceptLoop() polls listenFd_ without a lock.
  listenFd_ = std::move(sock);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TlsFront::~TlsFront() {
  stopping_ = true;
  // Once this thread has ended, no connection can be added behind the swap below.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mu_);
    for (auto& c : connections_) c->close();
    // Taken out under the lock but joined after it is released: relay() locks mu_ to store its
    // backend, so joining here would deadlock.
    connections.swap(connections_);
  }
  connections.clear();  // joins
}

std::string TlsFront::url(const std::string& pathAndQuery) const {
  std::string u = "https://127.0.0.1:" + std::to_string(port_);
  // "list" becomes "/list", and an empty string becomes "/".
  if (!pathAndQuery.starts_with('/')) u += '/';
  return u + pathAndQuery;
}

void TlsFront::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_.get(), POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) <= 0 || !(p.revents & POLLIN)) continue;
    UniqueFd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) continue;
    auto conn = std::make_unique<Connection>();
    conn->client = std::move(fd);
    std::lock_guard lock(mu_);
    if (stopping_) break;
    // Refers to the heap object, so it stays valid when the pointer moves into the vector and the
    // vector grows.
    Connection& ref = *conn;
    conn->thread = std::thread([this, &ref] { relay(ref); });
    connections_.push_back(std::move(conn));
  }
}

void TlsFront::relay(Connection& c) {
  const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx_.get()), SSL_free);
  // SSL_accept blocks on a silent client; the destructor's shutdown of the client socket wakes it.
  if (!ssl || SSL_set_fd(ssl.get(), c.client.get()) != 1 || SSL_accept(ssl.get()) != 1) {
    ::shutdown(c.client.get(), SHUT_RDWR);
    return;
  }
  ++handshakes_;
  {
    // Set under the lock, so that the destructor's close() sees either no backend or this one.
    UniqueFd backend = ConnectLoopback(backendPort_);
    std::lock_guard lock(mu_);
    c.backend = std::move(backend);
    // If close() ran before the backend was stored, nothing would shut that socket down later, so
    // the thread leaves here.
    if (stopping_ || !c.backend) return;
  }
  char buf[16384];
  while (!stopping_) {
    pollfd fds[2] = {{c.client.get(), POLLIN, 0}, {c.backend.get(), POLLIN, 0}};
    // Bytes OpenSSL has already decrypted no longer make the socket readable, so poll() could wait
    // although data is there. With poll() skipped, both revents stay 0 and only the client is
    // read.
    const bool pending = SSL_pending(ssl.get()) > 0;
    if (!pending && ::poll(fds, 2, kSliceMs) <= 0) continue;
    // Any event counts, not just POLLIN, so a hangup or error reaches the read, which then ends
    // the loop.
    if (pending || fds[0].revents) {
      const int n = SSL_read(ssl.get(), buf, sizeof buf);
      if (n <= 0 || !SendAll(c.backend.get(), buf, static_cast<std::size_t>(n))) break;
    }
    if (fds[1].revents) {
      const ssize_t n = ::recv(c.backend.get(), buf, sizeof buf, 0);
      // On a blocking socket SSL_write succeeds only after taking the whole buffer, so it needs no
      // loop like SendAll's.
      if (n <= 0 || SSL_write(ssl.get(), buf, static_cast<int>(n)) <= 0) break;
    }
  }
  SSL_shutdown(ssl.get());  // close_notify, so that a close-delimited body ends cleanly
  ::shutdown(c.client.get(), SHUT_RDWR);
  ::shutdown(c.backend.get(), SHUT_RDWR);
}

namespace {

// `args` must not be empty: its first item is the subcommand, which the error text names.
void RunOpenssl(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramResult r = RunProgram(argv, cwd);
  if (r.exitCode != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + r.err);
}

// A key and a certificate request for `name`, then the certificate issued by the test CA.
void Issue(const std::string& name, const std::string& altNames, const std::string& cwd) {
  RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
             cwd);
  // The path is joined without a separator, so `cwd` must end in one. The names go in here because
  // x509 does not by default copy extensions from the request.
  WriteFile(cwd + name + ".ext", "subjectAltName=" + altNames +
                                     "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  RunOpenssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem"},
             cwd);
}

}  // namespace

TestCertificates::TestCertificates() {
  const std::string d = dir.path();
  // The CA comes first, since Issue() signs with ca.pem and ca.key. -nodes leaves the key
  // unencrypted, so no passphrase is asked for.
  RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Updater Test CA",
              "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"},
             d);
  Issue("server", "IP:127.0.0.1,DNS:localhost", d);
  Issue("other", "DNS:other.example", d);
  // The names match here, so what a client can object to is the missing trust in the issuer.
  RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
             d);
  caCert = d + "ca.pem";
  serverCert = d + "server.pem";
  serverKey = d + "server.key";
  otherHostCert = d + "other.pem";
  otherHostKey = d + "other.key";
  selfSignedCert = d + "self.pem";
  selfSignedKey = d + "self.key";
}

}  // namespace test_support
