#pragma once
// What a downloaded copy takes from the installed file it replaces: the read-only, hidden and
// system attributes and the access list, the Windows counterpart of the permission bits (under
// Wine, which keeps modes and no lists, the mode's read and write bits it shows).
#include <string>

// Both paths absolute; throws TWin32Error naming the path and the step that failed.
void CarryAttributesAndAcl(const std::string& installed, const std::string& copy);
