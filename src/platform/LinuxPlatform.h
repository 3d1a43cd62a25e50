#pragma once
// The bindings of a run on Linux: HTTP on libcurl, files on POSIX, events on the Qt event
// loop (a QCoreApplication is enough).
#include "engine/RunPlatform.h"

// The one set of bindings, alive for the whole program.
TRunPlatform LinuxPlatform();
