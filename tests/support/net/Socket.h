#pragma once
// The few socket calls the loopback server makes, on BSD sockets and on Winsock alike. Every
// wait is bounded, so a stop flag is seen within one wait.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace test_support {

// Owns one socket; closes it on destruction.
class Socket {
 public:
  Socket() = default;
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  ~Socket() { reset(); }
  Socket(Socket&& o) noexcept : handle_(std::exchange(o.handle_, kNone)) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) reset(std::exchange(o.handle_, kNone));
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  explicit operator bool() const { return handle_ != kNone; }
  void reset(std::intptr_t handle = kNone);

  // A socket listening on 127.0.0.1 at an ephemeral port, which `port` receives. Throws with
  // the system's reason when it cannot.
  static Socket ListenLoopback(uint16_t& port);
  // The next connection that arrives within `ms`, with Nagle off and non-blocking; an empty
  // Socket when none did.
  Socket Accept(int ms) const;

  enum class Wait { Ready, Timeout, Failed };
  Wait WaitReadable(int ms) const;
  Wait WaitWritable(int ms) const;
  // Whether the peer hung up (or the connection failed) within `ms`; bytes it sends meanwhile
  // are left unread.
  bool PeerGone(int ms) const;

  // What one call moved: the bytes, or 0 when the peer closed (receiving only).
  static constexpr long kWouldBlock = -1;
  static constexpr long kFailed = -2;
  long Receive(char* buffer, std::size_t size) const;
  long Send(const char* data, std::size_t size) const;

  // Wakes any wait on this socket at once.
  void ShutdownBoth() const;
  // Sends FIN, so that a close-delimited body ends.
  void ShutdownWrite() const;

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

}  // namespace test_support
