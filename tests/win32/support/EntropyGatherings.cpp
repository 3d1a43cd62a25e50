/*
 * Learns the count from libgcrypt's own statistics dump, by pointing the library's process-wide
 * log handler at a string, parsing the text and putting the default handler back.
 */
#include "support/EntropyGatherings.h"

#include <gcrypt.h>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace win32_test {

unsigned long EntropyGatherings() {
  if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return 0;
  std::string said;
  gcry_set_log_handler(
      [](void* to, int, const char* format, va_list args) {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        *static_cast<std::string*>(to) += line;
      },
      &said);
  gcry_control(GCRYCTL_DUMP_RANDOM_STATS);
  gcry_set_log_handler(nullptr, nullptr);
  // "... polls=SLOW/FAST added=TIMES/BYTES ...": every gathering adds to the pool.
  const std::size_t at = said.find("added=");
  if (at == std::string::npos) throw std::runtime_error("libgcrypt gave no counts: " + said);
  // The tag is six characters long and stoul stops at the slash, so "added=3/120" gives 3.
  return std::stoul(said.substr(at + 6));
}

}  // namespace win32_test
