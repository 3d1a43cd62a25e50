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
[ "$status" -eq 3 ] || fail "exit status $status, not 3 (updated)"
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
# The window exits with its last run's outcome, as every other mode does: 0 when closed before
# any run, 1 failed, 4 stopped at a question answered 否 or cancelled, 5 partly updated.
head -c 2000000 /dev/urandom >"$served/big.bin"
printf '[INFO]\nVERSION=9.0\n[UPDATEFILE]\nFILE1=%s/missing.bin\nFILE2=%s/a.txt\n' "$base" \
  "$base" >"$served/list-missing.ini"
printf '[INFO]\nVERSION=9.0\n[UPDATEFILE]\nFILE1=%s/big.bin\n' "$base" >"$served/list-big.ini"

# window SCENARIO LIST [CONFIG LINE]: a fresh application at 1.0 in $wapp whose list is LIST,
# its window open ($UPDATER_PID, $main).
window() {
  wapp=$work/$1
  mkdir -p "$wapp"
  cp "$UPDATER" "$wapp/updater"
  printf 'old a\n' >"$wapp/a.txt"
  printf '[UPDATE]\nLISTADDRESS=%s/%s\n%s\n[INFO]\nVERSION=1.0\n' "$base" "$2" "${3:-}" \
    >"$wapp/Config.ini"
  (cd /tmp && "$wapp/updater") &
  UPDATER_PID=$!
  wait_for '[ -n "$(main_window $UPDATER_PID)" ]' 20 || fail "$1: the window did not appear"
  main=$(main_window "$UPDATER_PID")
  sleep 0.5
}
# window_exit SCENARIO WANT: the window ends within 30 s with exit code WANT.
window_exit() {
  wait_for "! kill -0 $UPDATER_PID 2>/dev/null" 30 || fail "$1: the window did not end"
  local status=0
  wait "$UPDATER_PID" || status=$?
  UPDATER_PID=
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2"
}

window idle list.ini
click_close "$main"
window_exit idle 0

window failed none.ini
click_update "$main"
answer_dialog "$UPDATER_PID" "$main" Return 20 >/dev/null || fail "failed: no message was shown"
click_close "$main"
window_exit failed 1

window refused list-missing.ini
click_update "$main"
answer_dialog "$UPDATER_PID" "$main" Escape 20 >/dev/null || fail "refused: no question was shown"
sleep 0.5
click_close "$main"
window_exit refused 4
[ "$(cat "$wapp/a.txt")" = "old a" ] || fail "refused: a.txt was replaced after 否"

window partly list-missing.ini
click_update "$main"
answer_dialogs "$UPDATER_PID" "$main" 30 >/dev/null || fail "partly: the window did not end"
window_exit partly 5
cmp -s "$served/a.txt" "$wapp/a.txt" || fail "partly: a.txt was not replaced after 是"

window cancelled list-big.ini MAXRATE=20  # 20 KB/s: big.bin would take 100 s
click_update "$main"
wait_for "grep -q '^GET /big.bin' '$SERVER_LOG'" 20 || fail "cancelled: big.bin was never asked for"
sleep 1
click_update "$main"  # 升级 has become 取消
sleep 0.5
click_close "$main"
window_exit cancelled 4
[ ! -e "$wapp/big.bin" ] || fail "cancelled: a part of big.bin was installed"
echo "window exit codes: 0 idle, 1 failed, 3 updated, 4 refused, 5 partly, 4 cancelled"
echo "end-to-end: 3 passed, 0 failed"
