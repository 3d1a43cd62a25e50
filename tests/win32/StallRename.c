/* Preloaded into a Wine server of a test's own prefix, which makes every rename of its
 * programs: once the server has renamed a file ending in STALL_FROM to one ending in STALL_TO,
 * it creates STALL_MARK and holds still (at most 60 s) until the test has removed it. The
 * program that asked for the rename waits for the server's answer all that time, so the test
 * kills it exactly between that rename and its next step. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int EndsWith(const char* text, const char* tail) {
  const size_t n = strlen(text), m = strlen(tail);
  return n >= m && strcmp(text + n - m, tail) == 0;
}

static void HoldStill(const char* mark) {
  const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const struct timespec tick = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 6000 && access(mark, F_OK) == 0; ++i) nanosleep(&tick, NULL);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const int rc = real(from, to);
  const char *mark = getenv("STALL_MARK"), *tail = getenv("STALL_FROM"),
             *target = getenv("STALL_TO");
  if (rc == 0 && mark && tail && target && EndsWith(from, tail) && EndsWith(to, target))
    HoldStill(mark);
  return rc;
}
