#pragma once
// The window's pictures, icon and font are compiled into a static library, where nothing
// refers to them: they are registered by hand before first use.

// Registers them once; later calls do nothing.
void InitWindowResources();
