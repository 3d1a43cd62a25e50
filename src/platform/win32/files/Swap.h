#pragma once
// The swap of one downloaded copy into its installed name, keeping the installed file under a
// second name until the whole update is made.
#include <string>

enum class TSwapWay {
  New,          // nothing was installed under the name: the copy was renamed into it
  Replaced,     // the installed file got the kept name as a hard link, then the copy replaced
                // it in one rename: the name never stood empty
  RenamedAway,  // the installed file was renamed to the kept name, then the copy moved in: a
                // running program, which cannot be replaced, or a volume without hard links
};

// Puts `copy` (NAME.bak) under `installed` (NAME) and keeps the file it replaces as `kept`
// (NAME.del), which must not exist yet. The copy first takes the installed file's attributes
// and access list. All paths absolute. On failure the installed name holds the installed file
// again as far as the renames allow, and TWin32Error says which step failed and why.
TSwapWay SwapIn(const std::string& installed, const std::string& copy, const std::string& kept);
