#!/usr/bin/env bash
# The GUI-subsystem updater.exe started from cmd.exe in a console (Wine's, on a pseudo-terminal):
# its text reaches that console and %ERRORLEVEL% holds its exit code.
# console_attach.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "$build/console.XXXXXX")
trap 'rm -rf "$work"' EXIT
exe="Z:$(echo "$build/updater.exe" | tr / '\\')"
printf '@%s --version\r\n@echo rc=%%ERRORLEVEL%%\r\n@%s --no-such-option\r\n@echo rc=%%ERRORLEVEL%%\r\n' \
  "$exe" "$exe" >"$work/check.bat"
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# The console redraws its screen: cursor moves stand between the words once escapes are gone.
(cd "$work" && timeout 120 script -qec "wine cmd /c check.bat" /dev/null) |
  sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r' >"$work/screen" || true
fail() { echo "FAIL: $*; the console showed:" >&2; cat "$work/screen" >&2; exit 1; }
grep -aq "updater *${version//./\\.}" "$work/screen" || fail "--version did not reach the console"
grep -aq 'unknown *argument' "$work/screen" || fail "the usage error did not reach the console"
grep -aq '"升级"' "$work/screen" || fail "Chinese text did not reach the console whole"
[ "$(grep -ao 'rc=[0-9]*' "$work/screen" | tr '\n' ' ')" = "rc=0 rc=64 " ] ||
  fail "the exit codes were not 0 and 64"
echo "console: text, Chinese included, and exit codes 0, 64"
