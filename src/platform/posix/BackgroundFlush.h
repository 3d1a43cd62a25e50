#pragma once
#include <string>

// Puts a file's data on disk on threads of their own while the file is still being written,
// so that the final flush has little left to write. Starting writeback from the writing
// thread could block it, and with it the window, whenever the disk's queue is full.

// Says that the open file `fd` now holds `end` bytes: writeback of what is new is started, and
// waited for, in the background, as fast as the disk takes it. One file at a time; a
// post for another file (another `file` number: descriptors are reused) moves on to that one.
// The file is reached through a duplicate of `fd`, so the caller may close `fd` at any time.
// Errors are left for the caller's own final flush to report.
// `complete` says the file has reached its end.
void PostBackgroundFlush(unsigned long long file, int fd, long long end, bool complete);
// A file on the same file system as the downloads, not written while they run (the
// application's Config.ini): after each background wait, an fsync of it flushes the disk's
// own cache, so that the final flush finds it nearly empty.
void SetBackgroundFlushAnchor(const std::string& path);
// A number for PostBackgroundFlush that no other file of this process has had.
unsigned long long NewBackgroundFlushFile();
