#pragma once
// Patches from the installed trees of previous releases (--patch-from) to this release's files.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "publish/ListText.h"
#include "publish/Release.h"

struct TPatchJob {
  std::vector<std::string> fromDirs;  // newest first: PATCHn_1 is from the first
  std::string releaseDir;             // where the patches are written, without contentDir
  std::string baseUrl;                // where they are served from
  const std::optional<std::string>* configText = nullptr;  // Config.ini as it will be written
  // With --content-addressed, the list's directory: each patch goes to files/<its own SHA-256>/
  // there instead, as the files do, since one source may have patches to several releases.
  std::string contentDir;
};

// Throws ERefusal when a tree is not a directory; before anything is written.
void CheckPatchSources(const std::vector<std::string>& dirs);
// For each file that a tree holds with other content, writes its patch (into the release
// directory, or below contentDir) and adds it to the file's entry (`entries` in the order of
// `files`). Prints what it made and the bytes saved; returns the patches' paths below the base
// URL, to upload with the files.
std::vector<std::string> MakePatches(const TPatchJob& job, const std::vector<TReleaseFile>& files,
                                     std::vector<TListEntry>& entries, std::ostream& messages);
