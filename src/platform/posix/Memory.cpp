#include "platform/posix/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void KeepFreedMemory() {
  // The largest threshold glibc accepts; a fixed one also stops it from moving with each
  // free. What is freed stays up to the trim threshold and is bounded by the run's peak.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void TLargePagesFree::operator()(char* p) const {
  if (p) ::munmap(p, size);
}

TLargePages AllocateLargePages(std::size_t size) {
  // Mapped with room to spare, then cut to a 2 MiB boundary: a huge page needs one.
  const std::size_t mapped = size + kHugePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  const std::size_t head = aligned - start;
  if (head) ::munmap(raw, head);
  if (const std::size_t tail = mapped - head - size)
    ::munmap(reinterpret_cast<char*>(aligned + size), tail);
  char* p = reinterpret_cast<char*>(aligned);
  ::madvise(p, size, MADV_HUGEPAGE);  // a hint: without it the pages are small, and that works
  return TLargePages(p, TLargePagesFree{size});
}
