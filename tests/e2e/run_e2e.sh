#!/usr/bin/env bash
# Runs the built updater from a temporary application directory in a private X server
# against a local HTTP server: click "升级", answer the success message, and check that the
# program ended and the installed files are the new ones; then --check and --quiet, as a host
# application would start them.
set -euo pipefail
UPDATER=$(readlink -f "$1")
unset QT_QPA_PLATFORM  # the program runs on the X server here
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
. "$E2E_DIR/lib.sh"

work=$(mktemp -d)
app=$work/app
served=$work/served
mkdir -p "$app" "$served"
cleanup() {
  [ -n "${UPDATER_PID:-}" ] && kill "$UPDATER_PID" 2>/dev/null || true
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_server "$served" "$work"
base="http://127.0.0.1:$PORT"

cp "$UPDATER" "$app/updater"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n[INFO]\nVERSION=1.0\n' "$base" >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"
printf '#!/bin/sh\necho tool 1.0\n' >"$app/tool.sh"
chmod 0755 "$app/tool.sh"

printf 'new a, longer than before\n' >"$served/a.txt"
printf '#!/bin/sh\necho tool 2.0\n' >"$served/tool.sh"
printf 'brand new\n' >"$served/b.txt"
cat >"$served/list.ini" <<LIST
[INFO]
VERSION=2.0
[UPDATEFILE]
FILE1=$base/a.txt
VERSION1=2.0
FILE2=$base/tool.sh
VERSION2=2.0
FILE3=$base/b.txt
VERSION3=2.0
LIST

start_xvfb
(cd /tmp && "$app/updater") &
UPDATER_PID=$!
wait_for '[ -n "$(main_window $UPDATER_PID)" ]' 20 || fail "the window did not appear"
main=$(main_window "$UPDATER_PID")
sleep 0.5
click_update "$main"
dialogs=$(answer_dialogs "$UPDATER_PID" "$main" 60) || fail "the updater did not end; dialogs: $dialogs"
echo "$dialogs"
status=0
wait "$UPDATER_PID" || status=$?
UPDATER_PID=
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(printf '%s\n' "$dialogs" | grep -c '^dialog: 自动升级$')" -ge 1 ] || fail "no message was shown"

cmp -s "$served/a.txt" "$app/a.txt" || fail "a.txt was not replaced"
cmp -s "$served/b.txt" "$app/b.txt" || fail "b.txt was not installed"
[ "$("$app/tool.sh")" = "tool 2.0" ] || fail "tool.sh is not the new version or not executable"
[ "$(stat -c %a "$app/tool.sh")" = 755 ] || fail "tool.sh lost its permission bits"
cmp -s "$served/list.ini" "$app/list.ini" || fail "the list was not saved beside the program"
leftovers=$(cd "$app" && ls -1 | grep -E '\.(bak|del)$' || true)
[ -z "$leftovers" ] || fail "left over: $leftovers"
for req in "HEAD /list.ini" "GET /list.ini" "HEAD /a.txt" "GET /a.txt" "GET /tool.sh" "GET /b.txt"; do
  grep -q "^$req 200" "$SERVER_LOG" || fail "no request '$req'"
done

# As a host application uses it: ask, then update unattended, with no display at all.
printf 'a for 3.0\n' >"$served/a.txt"
sed -i 's/^VERSION=2.0$/VERSION=3.0/' "$served/list.ini"
code=0
out=$(cd /tmp && "$app/updater" --check) || code=$?
[ "$code" -eq 2 ] || fail "--check exited $code"
[ "$out" = "update available: 3.0" ] || fail "--check printed '$out'"
code=0
(cd /tmp && env -u DISPLAY "$app/updater" --quiet) 2>"$work/quiet.err" || code=$?
[ "$code" -eq 3 ] || fail "--quiet exited $code: $(cat "$work/quiet.err")"
grep -q '升级成功' "$work/quiet.err" || fail "--quiet did not report success"
cmp -s "$served/a.txt" "$app/a.txt" || fail "--quiet did not replace a.txt"
echo "end-to-end: 2 passed, 0 failed"
