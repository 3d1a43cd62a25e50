#pragma once

// The program's name as the user sees it: the application name, and so the caption of its
// messages and of the error display.
extern const char* const ApplicationTitle;
