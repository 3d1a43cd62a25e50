#pragma once
// A release's notes: the text at [INFO] NOTES of the list, bound by NOTESSIZE and NOTESSHA256
// as a file is, or by the list's signature.
#include <string>

#include "core/NotesText.h"

struct TReleaseNotes {
  bool listed = false;  // the list names notes
  std::string text;     // the notes, when they were fetched and pass every check
  std::string error;    // why they are not shown; empty when they are (or none are listed)
};
