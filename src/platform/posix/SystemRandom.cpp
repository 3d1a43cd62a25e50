/*
 * Draws 64 random bits, calling getrandom until all eight bytes are filled; an interrupted call is
 * repeated, another error throws.
 */
#include "platform/posix/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

uint64_t TSystemRandom::Draw() {
  uint64_t bits = 0;
  auto* at = reinterpret_cast<unsigned char*>(&bits);
  std::size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t n = ::getrandom(at + got, sizeof bits - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    // After a short count of 3, the next call asks for the other 5.
    got += static_cast<std::size_t>(n);
  }
  return bits;
}
