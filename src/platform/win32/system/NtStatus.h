#pragma once
// CNG reports NTSTATUS codes; these give them the system's text like any Win32 error.
#include <windows.h>

#include <string>

// Throws TWin32Error for `what` unless `status` is a success code.
void CheckNtStatus(LONG status, const std::string& what);
