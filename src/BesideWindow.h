#pragma once
// Work that would hold up the window runs on threads of their own while the window takes its
// events.
#include <cstddef>
#include <functional>

// Runs work(i) for every i below `count`, on up to `threads` threads at once, and returns once
// all have ended; the calling thread's event loop runs meanwhile. An exception from work(i)
// ends only that item.
void RunBesideWindow(std::size_t count, std::size_t threads,
                     const std::function<void(std::size_t)>& work);
