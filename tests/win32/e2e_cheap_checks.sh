#!/usr/bin/env bash
# updater.exe under Wine against a static server (Python's, which sends Last-Modified and answers
# If-Modified-Since with 304): --check --notes prints the release's notes; a second check takes
# the saved list on a 304, and fetches it whole when the saved copy changed on disk; and
# --if-older-than answers from the last check without a request; and a list replaced in the
# second the server answered in is fetched, not taken from the saved copy.
# e2e_cheap_checks.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

# The server's clock, while this file holds a time (named before the server starts).
SERVE_CLOCK_FILE=$(mktemp -u "$build/e2e-cheap-clock.XXXXXX")
export SERVE_CLOCK_FILE
served_app e2e-cheap app
cp "$build/updater.exe" "$app/updater.exe"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n[INFO]\nVERSION=1.0\n' "$base" >"$app/Config.ini"

printf 'Version 2.0\n- 更快的下载\n' >"$served/notes.txt"
now() { date +%s; }
# write_list VERSION SECONDS: the list of VERSION, its file time SECONDS.
write_list() {
  cat >"$served/list.ini" <<LIST
[INFO]
VERSION=$1
NOTES=$base/notes.txt
NOTESSIZE=$(stat -c %s "$served/notes.txt")
NOTESSHA256=$(sha256sum "$served/notes.txt" | cut -d' ' -f1)
[UPDATEFILE]
FILE1=$base/a.txt
LIST
  touch -d "@$2" "$served/list.ini"
}
# Before the second of any answer: Last-Modified tells this copy from any later one.
write_list 2.0 $(($(now) - 5))

# check ARGS...: runs --check ARGS; its exit code in $code, its output in $work/out without CRs.
check() {
  code=0
  wine_run "$app/updater.exe" --check "$@" >"$work/out.raw" 2>"$work/err" || code=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}
expect() {
  [ "$code" = "$1" ] || fail "exit $code, not $1; stderr: $(cat "$work/err")"
  [ "$(cat "$work/out")" = "$2" ] || fail "printed '$(cat "$work/out")', not '$2'"
}
list_gets() { grep -c '^GET /list.ini ' "$SERVER_LOG" || true; }

check --notes
expect 2 "$(printf 'update available: 2.0\nVersion 2.0\n- 更快的下载')"
grep -q '^GET /list.ini 200$' "$SERVER_LOG" || fail "the first check did not fetch the list"

# The saved list's Last-Modified goes back: 304, and the saved copy is the list.
: >"$SERVER_LOG"
check
expect 2 "update available: 2.0"
[ "$(grep '^GET /list.ini ' "$SERVER_LOG")" = "GET /list.ini 304" ] ||
  fail "not one 304 for the list: $(cat "$SERVER_LOG")"

# A saved copy changed on disk is no copy of the server's list: fetched again, in the same run.
sed -i 's/^VERSION=2.0/VERSION=9.0/' "$app/list.ini"
: >"$SERVER_LOG"
check
expect 2 "update available: 2.0"
[ "$(grep '^GET /list.ini ' "$SERVER_LOG" | tr '\n' ' ')" = "GET /list.ini 304 GET /list.ini 200 " ] ||
  fail "the changed copy was not fetched again: $(cat "$SERVER_LOG")"

# --if-older-than: the first asks, the next within the hours asks nothing and answers the same.
check --notes --if-older-than 2
expect 2 "$(printf 'update available: 2.0\nVersion 2.0\n- 更快的下载')"
: >"$SERVER_LOG"
check --notes --if-older-than 2
expect 2 "$(printf 'update available: 2.0\nVersion 2.0\n- 更快的下载')"
[ ! -s "$SERVER_LOG" ] || fail "a check within the hours asked the server: $(cat "$SERVER_LOG")"

# A new list on the server: a plain check sees it at once.
write_list 3.0 $(($(now) + 5))
check
expect 2 "update available: 3.0"

# A list replaced at the same length in the second the server answered the last check in, as a
# quick publish after a check does: the older copy's Last-Modified is the new one's, so it was
# no validator, and the next check asks without it.
clock=$(now)
echo "$clock" >"$SERVE_CLOCK_FILE"
write_list 4.0 "$clock"
check
expect 2 "update available: 4.0"
write_list 5.0 "$clock"
: >"$SERVER_LOG"
check
expect 2 "update available: 5.0"
[ "$(grep '^GET /list.ini ' "$SERVER_LOG")" = "GET /list.ini 200" ] ||
  fail "the replaced list was not fetched: $(cat "$SERVER_LOG")"
rm "$SERVE_CLOCK_FILE"
echo "PASS"
