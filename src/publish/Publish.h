#pragma once
// One publication: checks everything first, and writes only when nothing is refused.
#include <ostream>

#include "publish/Options.h"

// Writes Config.ini (with --config) and the list. Throws ERefusal, or std::runtime_error for a
// failed read or write. Warnings go to `messages`, and with --previous the files to upload.
void Publish(const TOptions& options, std::ostream& listOut, std::ostream& messages);
