#pragma once
// The Unix mode under Wine, which keeps no access lists: it shows a file's mode as one and maps
// one it is given back onto the mode. The view is lossy. It shows the owner's and everyone's
// read and write bits, not the group's bits nor any execute bit, and a list written back gives
// the group what it gives the owner, with execute wherever read: carried over as Windows keeps
// it, 0600 became 0770 and 0644 became 0775.
#include <string>

// Gives the file `to` the read and write bits that `from` shows for its owner and for others,
// the group taking others' (the narrowest the view allows), and no execute bit: Wine gives
// those to .exe and .com names itself as a copy is renamed in. Both paths absolute; throws
// TWin32Error naming `installed` or `copy` and the step that failed.
void CarryWineMode(const std::wstring& from, const std::wstring& to, const std::string& installed,
                   const std::string& copy);
