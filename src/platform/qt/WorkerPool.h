#pragma once
// The run's worker pool: work that would hold up the caller (the window's thread) runs on
// threads of their own while the caller's event loop goes on.
#include <cstddef>
#include <functional>

// Runs `work` once on each of `threads` threads of their own (each with an event loop, so it
// may wait for sockets and timers), and returns once all have ended; the calling thread's
// event loop runs meanwhile. An exception from `work` ends only its own thread's share.
void RunThreadsBeside(std::size_t threads, const std::function<void()>& work);
