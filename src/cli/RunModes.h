#pragma once
// The program's modes: the window as it always was, the window already at work, and the
// runs without a window that a host application starts.
#include "cli/CommandLine.h"

class QApplication;

// Runs the mode `cl` names (not Help, Version or bad usage) and returns the exit code.
int RunMode(const TCommandLine& cl, QApplication& app);

// --rollback: puts the previous copies back; needs no window, display or Qt.
int RunRollback();
