#pragma once
// A real HTTP proxy for the tests: Debian's tinyproxy, started on a free port of 127.0.0.1 with
// a configuration written into a temporary directory, and stopped with its holder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace test_support {

class TinyProxy {
 public:
  // With `user` and `password`, the proxy asks for them (407 without).
  explicit TinyProxy(const std::string& user = {}, const std::string& password = {}) {
    port_ = FreePort();
    std::ofstream conf(dir_ / "tinyproxy.conf");
    conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
         << "LogLevel Info\nLogFile \"" << dir_ / "tinyproxy.log"
         << "\"\n"
         << "Allow 127.0.0.1\n";
    if (!user.empty()) conf << "BasicAuth " << user << " " << password << "\n";
    conf.close();
    child_ = std::make_unique<ChildProcess>(
        ChildOptions{.argv = {"/usr/bin/tinyproxy", "-d", "-c", dir_ / "tinyproxy.conf"},
                     .cwd = dir_.path(),
                     .outPath = dir_ / "tinyproxy.out"});
    if (!child_->WaitUntil([this] { return Accepts(); }, std::chrono::seconds(10)))
      throw std::runtime_error("tinyproxy did not start: " + child_->Describe() + "\n" + Log());
  }

  uint16_t port() const { return port_; }
  // "http://" + userInfo + "@127.0.0.1:port", or without "@" for no user info.
  std::string url(const std::string& userInfo = {}) const {
    return "http://" + (userInfo.empty() ? "" : userInfo + "@") +
           "127.0.0.1:" + std::to_string(port_);
  }
  // What the proxy logged: each request it relayed, with its target.
  std::string Log() const {
    std::ifstream in(dir_ / "tinyproxy.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A port on 127.0.0.1 that nothing listens on, as far as can be told.
  static uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(a.sin_port);
  }

 private:
  bool Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  }

  TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> child_;  // killed when the holder goes
};

}  // namespace test_support
