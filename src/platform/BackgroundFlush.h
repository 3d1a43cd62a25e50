#pragma once
// Puts a file's data on disk on a thread of its own while the file is still being written.
// Starting writeback is not enough where the disk (or the host of a virtual machine) keeps
// its own cache: only a flush empties that, and one flush at the end of a large file then
// waits for all of it. Flushing as the file grows leaves the last flush only the tail.

// Offers the open file `fd` for a flush of what it holds so far. Taken only when no other
// flush is under way, so that flushes never pile up; the file is flushed through its own
// descriptor (a duplicate), so the caller may close `fd` at any time. Errors are left for the
// caller's own final flush to report.
void OfferBackgroundFlush(int fd);
