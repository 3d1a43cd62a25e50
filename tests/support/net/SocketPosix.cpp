/*
 * Carries out the Socket calls on POSIX descriptors. ListenLoopback makes the listener and Accept
 * takes connections from it, both non-blocking, so time is spent waiting only in PollFor, which
 * Accept and the wait methods share. Receive and Send try once and turn the result into a count or
 * a code through Moved. Failures in setting up the listener throw through Fail, while later ones
 * come back as values.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/net/Socket.h"

namespace test_support {

namespace {

// Reads errno, so it must come straight after the call that failed.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("loopback socket: ") + what + ": " + std::strerror(errno));
}

int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// A signal that cuts the wait short counts as a timeout, so the caller can just wait again.
// POLLERR and POLLNVAL win over readiness; a hang-up still counts as Ready, and revents lets the
// caller judge it.
Socket::Wait PollFor(std::intptr_t handle, short events, int ms, short& revents) {
  pollfd p{Fd(handle), events, 0};
  const int n = ::poll(&p, 1, ms);
  revents = p.revents;
  if (n < 0) return errno == EINTR ? Socket::Wait::Timeout : Socket::Wait::Failed;
  if (n == 0) return Socket::Wait::Timeout;
  return (p.revents & (POLLERR | POLLNVAL)) ? Socket::Wait::Failed : Socket::Wait::Ready;
}

// Zero passes through, which for recv means the peer closed. An interrupted call counts as
// would-block, since it can be tried again.
long Moved(ssize_t n) {
  if (n >= 0) return static_cast<long>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Socket::kWouldBlock
                                                                   : Socket::kFailed;
}

}  // namespace

void Socket::reset(std::intptr_t handle) {
  if (handle_ != kNone) ::close(Fd(handle_));
  handle_ = handle;
}

Socket Socket::ListenLoopback(uint16_t& port) {
  // Owned from the start, so a Fail further down closes it as the exception leaves.
  Socket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock) Fail("socket");
  const int one = 1;
  if (::setsockopt(Fd(sock.handle_), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    Fail("SO_REUSEADDR");
  // The port stays 0, which has the system pick a free one; getsockname below learns which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(Fd(sock.handle_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
  if (::listen(Fd(sock.handle_), SOMAXCONN) != 0) Fail("listen");
  socklen_t len = sizeof addr;
  if (::getsockname(Fd(sock.handle_), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("getsockname");
  port = ntohs(addr.sin_port);
  return sock;
}

Socket Socket::Accept(int ms) const {
  short revents = 0;
  if (PollFor(handle_, POLLIN, ms, revents) != Wait::Ready) return {};
  // The connection can vanish between the poll and this call; the listener being non-blocking,
  // that gives an empty Socket instead of a hang.
  Socket conn(::accept4(Fd(handle_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!conn) return {};
  // Small trickled pieces should leave at once rather than wait for Nagle.
  const int one = 1;
  ::setsockopt(Fd(conn.handle_), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return conn;
}

Socket::Wait Socket::WaitReadable(int ms) const {
  short revents = 0;
  return PollFor(handle_, POLLIN, ms, revents);
}

Socket::Wait Socket::WaitWritable(int ms) const {
  short revents = 0;
  const Wait w = PollFor(handle_, POLLOUT, ms, revents);
  // Nothing more can be sent after a hang-up, so POLLHUP turns a ready result into a failure.
  return w == Wait::Ready && (revents & POLLHUP) ? Wait::Failed : w;
}

// POLLRDHUP rather than POLLIN, so bytes the client sends meanwhile don't end the wait.
bool Socket::PeerGone(int ms) const {
  // A peer that has shut down only its sending side counts as gone too.
  short revents = 0;
  const Wait w = PollFor(handle_, POLLRDHUP, ms, revents);
  return w == Wait::Failed || (w == Wait::Ready && (revents & (POLLRDHUP | POLLHUP)));
}

long Socket::Receive(char* buffer, std::size_t size) const {
  return Moved(::recv(Fd(handle_), buffer, size, MSG_DONTWAIT));
}

// MSG_NOSIGNAL: a client that hung up must not kill the test process with SIGPIPE.
long Socket::Send(const char* data, std::size_t size) const {
  return Moved(::send(Fd(handle_), data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

// The descriptor stays open until reset closes it.
void Socket::ShutdownBoth() const {
  ::shutdown(Fd(handle_), SHUT_RDWR);
}

void Socket::ShutdownWrite() const {
  ::shutdown(Fd(handle_), SHUT_WR);
}

}  // namespace test_support
