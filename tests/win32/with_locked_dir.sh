#!/usr/bin/env bash
# Runs a command with UPDATER_LOCKED_DIR naming (as Z:\...) a directory that refuses new
# files even to root (chattr +i), made and removed here; empty where the file system or the
# machine does not allow it. with_locked_dir.sh WORK_PARENT COMMAND...
set -uo pipefail
parent=$1
shift
dir=$(mktemp -d "$parent/locked.XXXXXX")
if chattr +i "$dir" 2>/dev/null; then
  export UPDATER_LOCKED_DIR="Z:${dir//\//\\}"
else
  export UPDATER_LOCKED_DIR=
fi
"$@"
status=$?
chattr -i "$dir" 2>/dev/null
rmdir "$dir"
exit $status
