#pragma once
// The program's modes: the window as it always was, the window already at work, and the
// runs without a window that a host application starts.
#include "cli/CommandLine.h"

// --check and --quiet: a run reported on the console, with no window, display or font. Needs
// a QCoreApplication. Returns the exit code.
int RunWindowless(const TCommandLine& cl);
// The window, idle or (--start) already at work. Needs a QApplication.
int RunWindowed(const TCommandLine& cl);
// --rollback: puts the previous copies back; needs no window, display or Qt.
int RunRollback();
// --channel NAME: the channel the installation follows; needs no Qt either.
int RunChooseChannel(const TCommandLine& cl);
