#pragma once
// Memory for the buffers a body passes through. In a virtual machine a page fault costs more
// than filling the page, so these buffers are made once, in large pages where the system
// allows, and kept.
#include <cstddef>
#include <memory>

#include "core/AlignedBlock.h"

// Keeps freed memory in the process for the next allocation instead of handing each large
// buffer back to the system: the HTTP client allocates and frees its buffers per transfer,
// and a fresh mapping pays one fault for every page it touches. Call before any thread starts.
void KeepFreedMemory();

// `size` bytes aligned to 2 MiB, in huge pages where the system allows them (they take one
// fault where small pages take 512). Frees with munmap.
TLargePages AllocateLargePages(std::size_t size);
