#pragma once
// The [INFO] keys that give installations the release's notes: their URL, size and SHA-256.
#include "publish/InfoLines.h"
#include "publish/Options.h"

// NOTES, NOTESSIZE and NOTESSHA256 of --notes, or none without it. Throws ERefusal when the
// file cannot be read, lies in the release directory, is larger than the updater takes or is
// not plain UTF-8 text, or when its name cannot end a URL and no --notes-url is given.
TInfoLines NotesInfo(const TOptions& options);
