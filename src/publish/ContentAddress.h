#pragma once
// Content-addressed releases: every file under a path that holds its digest, so that a file
// once uploaded never changes, and a release being uploaded never disturbs the one served.
#include <string>

#include "publish/ListText.h"

// The directory of the list `output`: files/ lies there.
std::string ContentDir(const std::string& output);

// "files/<SHA-256 hex>/NAME": where the entry lies below the base URL and the output directory.
// Its last part is still NAME, the name the updater installs the file under.
std::string ContentPath(const TListEntry& entry);
// The same for any content of that digest published under `name`.
std::string ContentPath(const std::string& name, const TSha256Digest& sha256);

// Throws ERefusal when the files/ directory beside the list `output` would lie in the release
// directory `dir`: the release would then hold its own copies.
void CheckContentPlace(const std::string& output, const std::string& dir);

// Copies `source` to `outDir`/ContentPath(entry), replacing whatever held that name only once
// the copy is whole. Throws std::runtime_error, naming both paths, when the copy fails or its
// size or SHA-256 is not the entry's (the file changed after the list was made).
void PlaceContentFile(const std::string& outDir, const TListEntry& entry,
                      const std::string& source);
// Writes `content` whole to `outDir`/`path` (a ContentPath), making its directory.
void PlaceContentBytes(const std::string& outDir, const std::string& path,
                       const std::string& content);
