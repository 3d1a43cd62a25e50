#pragma once
// Which entries move as a patch: the up-to-date check hashes the installed copy once, and that
// digest either is the listed file's or picks the patch made from it.
#include <memory>
#include <string>
#include <vector>

#include "engine/DownloadFileInfo.h"

class TRunFiles;

// Patches are dropped where their work file NAME.patch cannot be had: a name too long for the
// system, or one another entry of the list installs.
void DropUnusablePatches(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries,
                         TRunFiles& files);

// Whether the installed copy at `path` already is the listed file; when it is not, the entry's
// patch from that copy is chosen, if the list offers one.
bool HoldsOrChoosePatch(TRunFiles& files, const std::string& path, TDownloadFileInfo& entry);
