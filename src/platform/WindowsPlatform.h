#pragma once
// The bindings of a run on Windows: HTTP on WinHTTP, files on Win32, events on the thread's
// message queue.
#include "engine/RunPlatform.h"

class TWin32ProcessWatch;

// The one set of bindings, alive for the whole program.
TRunPlatform WindowsPlatform();
// The process watch of that set.
TWin32ProcessWatch& WindowsProcessWatch();
