/*
 * Carries out the Socket calls on Winsock. ListenLoopback starts the library and makes the
 * listener, so it must come before any other call here; Accept then takes connections from it.
 * PollFor does the bounded waiting, and Receive and Send try once, with Moved turning the result
 * into a count or a code. PeerGone works by peeking, and so needs its own deadline.
 */
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/net/Socket.h"

namespace test_support {

namespace {

// Reports the thread's last Winsock error, so another Winsock call made before it could replace
// the reason.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("loopback socket: ") + what + ": Winsock error " +
                           std::to_string(WSAGetLastError()));
}

SOCKET Raw(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

// Runs once however many listeners are made; if it throws, call_once lets the next caller try
// again.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) Fail("WSAStartup");
  });
}

// Error flags win over readiness. A hang-up without them still counts as Ready and is left to the
// caller in revents.
Socket::Wait PollFor(std::intptr_t handle, short events, int ms, short& revents) {
  WSAPOLLFD p{Raw(handle), events, 0};
  const int n = WSAPoll(&p, 1, ms);
  revents = p.revents;
  if (n < 0) return Socket::Wait::Failed;
  if (n == 0) return Socket::Wait::Timeout;
  return (p.revents & (POLLERR | POLLNVAL)) ? Socket::Wait::Failed : Socket::Wait::Ready;
}

long Moved(int n) {
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? Socket::kWouldBlock : Socket::kFailed;
}

// Winsock takes lengths as int. A request of 3221225472 bytes is cut to 1073741824, so a caller
// must go by the count returned, not by the size it asked for.
int Clamp(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, 1 << 30));
}

// Receive and Send pass no flag against blocking, so they rely on this mode being set on the
// socket.
void MakeNonBlocking(std::intptr_t handle) {
  u_long on = 1;
  if (ioctlsocket(Raw(handle), FIONBIO, &on) != 0) Fail("FIONBIO");
}

}  // namespace

void Socket::reset(std::intptr_t handle) {
  if (handle_ != kNone) closesocket(Raw(handle_));
  handle_ = handle;
}

Socket Socket::ListenLoopback(uint16_t& port) {
  StartWinsock();
  // INVALID_SOCKET becomes -1 in this cast, the value of an empty Socket, so the test below sees
  // the failure. The flag keeps child processes from inheriting the handle.
  Socket sock(static_cast<std::intptr_t>(
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
  if (!sock) Fail("socket");
  // Winsock's SO_REUSEADDR would let another process take the port; exclusive use instead.
  const BOOL on = TRUE;
  if (setsockopt(Raw(sock.handle_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0)
    Fail("SO_EXCLUSIVEADDRUSE");
  MakeNonBlocking(sock.handle_);
  // The port stays 0, so bind picks a free one and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(Raw(sock.handle_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
  if (listen(Raw(sock.handle_), SOMAXCONN) != 0) Fail("listen");
  int len = sizeof addr;
  if (getsockname(Raw(sock.handle_), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("getsockname");
  port = ntohs(addr.sin_port);
  return sock;
}

Socket Socket::Accept(int ms) const {
  short revents = 0;
  if (PollFor(handle_, POLLRDNORM, ms, revents) != Wait::Ready) return {};
  Socket conn(static_cast<std::intptr_t>(accept(Raw(handle_), nullptr, nullptr)));
  if (!conn) return {};
  // The handle is already owned by conn, so a throw here closes it. Unlike a failed accept, this
  // failure reaches the caller as an exception.
  MakeNonBlocking(conn.handle_);
  // Small trickled pieces should leave at once rather than wait for Nagle.
  const BOOL on = TRUE;
  setsockopt(Raw(conn.handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
             sizeof on);
  return conn;
}

Socket::Wait Socket::WaitReadable(int ms) const {
  short revents = 0;
  return PollFor(handle_, POLLRDNORM, ms, revents);
}

Socket::Wait Socket::WaitWritable(int ms) const {
  short revents = 0;
  const Wait w = PollFor(handle_, POLLWRNORM, ms, revents);
  // A hang-up means no more can be sent, even when the socket is reported writable.
  return w == Wait::Ready && (revents & POLLHUP) ? Wait::Failed : w;
}

// Winsock has no POLLRDHUP: a readable socket is peeked, and bytes the client sent meanwhile
// wait out the slice instead of spinning.
bool Socket::PeerGone(int ms) const {
  // Taken before the poll, so that poll and sleep together last ms: with 50 ms and bytes arriving
  // after 10, the sleep takes about 40 more.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  short revents = 0;
  const Wait w = PollFor(handle_, POLLRDNORM, ms, revents);
  if (w == Wait::Failed || (revents & POLLHUP)) return true;
  if (w == Wait::Timeout) return false;
  char byte;
  // Peeking leaves the byte for a later Receive. A result of 0 means the peer closed;
  // WSAEWOULDBLOCK means there was nothing to read after all, and the peer still counts as there.
  const int n = recv(Raw(handle_), &byte, 1, MSG_PEEK);
  if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) return true;
  std::this_thread::sleep_until(until);
  return false;
}

long Socket::Receive(char* buffer, std::size_t size) const {
  return Moved(recv(Raw(handle_), buffer, Clamp(size), 0));
}

long Socket::Send(const char* data, std::size_t size) const {
  return Moved(send(Raw(handle_), data, Clamp(size), 0));
}

// Ends both directions but keeps the handle, which reset still has to close.
void Socket::ShutdownBoth() const {
  shutdown(Raw(handle_), SD_BOTH);
}

void Socket::ShutdownWrite() const {
  shutdown(Raw(handle_), SD_SEND);
}

}  // namespace test_support
