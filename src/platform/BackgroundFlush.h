#pragma once
// Puts a file's data on disk on threads of their own while the file is still being written,
// so that the final flush has little left to write. Starting writeback from the writing
// thread could block it, and with it the window, whenever the disk's queue is full.

// Says that the open file `fd` now holds `end` bytes: writeback of what is new is started, and
// waited for, in the background, as fast as the disk takes it. One file at a time; a
// post for another file (another `file` number: descriptors are reused) moves on to that one.
// The file is reached through a duplicate of `fd`, so the caller may close `fd` at any time.
// Errors are left for the caller's own final flush to report.
void PostBackgroundFlush(unsigned long long file, int fd, long long end);
// A number for PostBackgroundFlush that no other file of this process has had.
unsigned long long NewBackgroundFlushFile();
