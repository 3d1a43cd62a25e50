// Asks Winsock for a free port, then lets it go.
#include "support/FreePort.h"

#include <winsock2.h>

#include <stdexcept>

namespace win32_test {

unsigned FreePort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no Winsock");
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port is still zero from the initialiser, which lets bind pick a free one; getsockname then
  // writes the chosen number back into address.
  const bool ok = s != INVALID_SOCKET &&
                  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // From here on nothing holds the port, so another process could take it before the caller uses
  // it.
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

}  // namespace win32_test
