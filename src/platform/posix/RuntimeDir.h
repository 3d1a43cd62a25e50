#pragma once
// A runtime directory for a program started without XDG_RUNTIME_DIR (su, cron, a service): Qt
// asks for one as its window starts and warns on standard error when there is none.

// Leaves a set XDG_RUNTIME_DIR alone. Else sets it to the user's /run/user/UID, or to
// $TMPDIR/updater-runtime-UID (made when missing), whichever is a directory of the user's own
// that only the user may enter; else to a new directory of that kind.
void EnsureRuntimeDir();
