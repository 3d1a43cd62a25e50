// Preloaded into the updater under test: counts the file operations it makes on names in
// CRASH_DIR, logs each to CRASH_LOG, and kills the process with SIGKILL right before
// (CRASH_KILL_BEFORE=n) or right after (CRASH_KILL_AFTER=n) the n-th of them, or right before
// the first one that reads CRASH_KILL_BEFORE_OP ("fsync app.bin.bak"). With
// CRASH_NO_RENAMEAT2=1 it answers renameat2 with EINVAL, as NFS does, so the updater falls back
// to link and unlink.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A renameat2 flag, spelled here so no kernel header is needed.
constexpr long kRenameExchange = 1L << 1;

long g_count = 0;  // watched operations so far

// The part of `path` below CRASH_DIR ("." for the directory itself), or nullptr elsewhere.
const char* Inside(const char* path) {
  const char* dir = getenv("CRASH_DIR");
  if (!dir || !*dir || !path) return nullptr;
  const size_t n = strlen(dir);
  if (strncmp(path, dir, n) != 0) return nullptr;
  if (path[n] == '\0') return ".";
  return path[n] == '/' ? path + n + 1 : nullptr;
}

// Inside() for what an open descriptor refers to.
const char* FdInside(int fd, char* buf, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, buf, size - 1);
  if (n < 0) return nullptr;
  buf[n] = '\0';
  return Inside(buf);
}

long EnvNumber(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, nullptr, 10) : 0;
}

// "op a [b]", as the log and CRASH_KILL_BEFORE_OP spell an operation.
void Spell(char* buf, size_t size, const char* op, const char* a, const char* b) {
  snprintf(buf, size, "%s %s%s%s", op, a, b ? " " : "", b ? b : "");
}

// Appends "n op a [b] = rc"; opened per line so a kill right after leaves the line complete.
void Log(long n, const char* what, long rc) {
  const char* path = getenv("CRASH_LOG");
  if (!path) return;
  char line[1024];
  const int len = snprintf(line, sizeof line, "%ld %s = %ld\n", n, what, rc);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (len > 0) {
    const ssize_t ignored = write(fd, line, static_cast<size_t>(len));
    (void)ignored;
  }
  close(fd);
}

// One watched operation: numbered and spelled before it runs, logged after.
struct Op {
  long n;
  char what[900];
};

// Starts an operation, dying first when it is the one to die before.
Op Begin(const char* op, const char* a, const char* b) {
  Op o{__atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST), {}};
  Spell(o.what, sizeof o.what, op, a, b);
  const char* before = getenv("CRASH_KILL_BEFORE_OP");
  if (o.n == EnvNumber("CRASH_KILL_BEFORE") || (before && strcmp(before, o.what) == 0))
    kill(getpid(), SIGKILL);
  return o;
}

// Logs a finished operation, dying when it is the one to die after.
long End(const Op& o, long rc) {
  const int saved = errno;
  Log(o.n, o.what, rc);
  if (o.n == EnvNumber("CRASH_KILL_AFTER")) kill(getpid(), SIGKILL);
  errno = saved;
  return rc;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using TwoNames = int (*)(const char*, const char*);

int WatchTwoNames(TwoNames real, const char* op, const char* from, const char* to) {
  const char* a = Inside(from);
  const char* b = Inside(to);
  if (!a && !b) return real(from, to);
  const Op o = Begin(op, a ? a : "?", b ? b : "?");
  return static_cast<int>(End(o, real(from, to)));
}

}  // namespace

extern "C" {

// Forwards six arguments whatever the call passed, as glibc's own syscall reads six.
long syscall(long number, ...) noexcept {
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (long& x : a) x = va_arg(ap, long);
  va_end(ap);
  using Fn = long (*)(long, ...);
  static const Fn real = Next<Fn>("syscall");
  const bool renaming = number == SYS_renameat2;
  const char* from = renaming ? Inside(reinterpret_cast<const char*>(a[1])) : nullptr;
  const char* to = renaming ? Inside(reinterpret_cast<const char*>(a[3])) : nullptr;
  if (!from && !to) return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  if (EnvNumber("CRASH_NO_RENAMEAT2") == 1) {
    errno = EINVAL;
    return -1;
  }
  const char* op = (a[4] & kRenameExchange) ? "exchange" : "rename";
  const Op o = Begin(op, from ? from : "?", to ? to : "?");
  return End(o, real(number, a[0], a[1], a[2], a[3], a[4], a[5]));
}

int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<TwoNames>("rename");
  return WatchTwoNames(real, "rename", from, to);
}

int link(const char* from, const char* to) noexcept {
  static const auto real = Next<TwoNames>("link");
  return WatchTwoNames(real, "link", from, to);
}

int unlink(const char* path) noexcept {
  static const auto real = Next<int (*)(const char*)>("unlink");
  const char* name = Inside(path);
  if (!name) return real(path);
  const Op o = Begin("unlink", name, nullptr);
  return static_cast<int>(End(o, real(path)));
}

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  char buf[4096];
  const char* name = FdInside(fd, buf, sizeof buf);
  if (!name) return real(fd);
  const Op o = Begin("fsync", name, nullptr);
  return static_cast<int>(End(o, real(fd)));
}

}  // extern "C"
