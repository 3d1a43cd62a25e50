#pragma once
// Where the running program is, as Windows tells it.
#include <string>

// The executable's path as GetModuleFileNameW gives it, of any length; empty when the system
// cannot tell, with the thread's last error set.
std::wstring ModuleFileName();
// The running program's full path, with '\' between its parts and without the extended
// prefix it may have been started by; throws TWin32Error when the system cannot tell.
std::string ProgramPath();
