#!/usr/bin/env bash
# Runs the window program without a display: no_window.sh WINE_RUN BUILD_DIR PROGRAM.
# It must end by itself within 60 s, with exit code 1 and a reason on stderr.
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
timeout 60 "$@" 2>"$err" >/dev/null
status=$?
if [ "$status" -eq 124 ]; then
  echo "FAIL: still running after 60 s: it waits for messages that cannot come" >&2
  exit 1
fi
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit code $status, not 1" >&2
  cat "$err" >&2
  exit 1
fi
if ! grep -q "no window: " "$err"; then
  echo "FAIL: no reason on stderr:" >&2
  cat "$err" >&2
  exit 1
fi
grep "no window" "$err"
