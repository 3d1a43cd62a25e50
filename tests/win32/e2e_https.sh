#!/usr/bin/env bash
# updater.exe under Wine over https, with the system's store deciding, in a Wine prefix of its
# own: while the store lacks the test authority the run finds no list and changes nothing;
# once the authority is among the machine's trusted roots, the same run updates.
# e2e_https.sh BUILD_DIR TRUST_ROOT_EXE TLS_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
trust_root=$2 tls=$3
. "$(dirname "$0")/e2e_lib.sh"
# A prefix of its own, made anew each time (Wine keeps a root it was given): the other tests
# rely on a store without the test authority.
prefix_home=$build/https-tests
[ ! -d "$prefix_home/wineprefix" ] || WINEPREFIX="$prefix_home/wineprefix" wineserver -k 2>/dev/null || true
rm -rf "$prefix_home"
mkdir -p "$prefix_home"
wine_run() { "$root/scripts/wine-run" "$prefix_home" "$@"; }

work=$(mktemp -d "$build/e2e-https.XXXXXX")
app=$work/app
site=$work/site
mkdir -p "$app" "$site"
ca="Z:${tls//\//\\}\\ca.pem"
cleanup() {
  python3 "$root/tests/win32/loopback_server.py" stop "$work/pid" || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/tests/win32/loopback_server.py" start "$work/port" "$work/pid" "$site" \
  "$work/tls-port" "$tls/server.pem" "$tls/server.key" || fail "the loopback server did not start"
base="https://localhost:$(cat "$work/tls-port")/site"

cp "$build/updater.exe" "$app/updater.exe"
config=$(printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n[INFO]\nVERSION=1.0\n' "$base")
printf '%s\n' "$config" >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"
printf 'new a over https\n' >"$site/a.txt"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/a.txt\nVERSION1=2.0\n' "$base" >"$site/list.ini"

got=0
wine_run "$app/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
[ "$got" = 1 ] || fail "with an unknown authority: exited $got, not 1; $(cat "$work/err")"
grep -q '没有发现下载列表' "$work/err" || fail "with an unknown authority it said: $(cat "$work/err")"
[ "$(cat "$app/a.txt")" = "old a" ] || fail "a.txt changed over an untrusted connection"

wine_run "$trust_root" "$ca" || fail "the test authority could not be trusted"
got=0
wine_run "$app/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
[ "$got" = 3 ] || fail "with the authority trusted: exited $got, not 3; $(cat "$work/err")"
cmp -s "$app/a.txt" "$site/a.txt" || fail "a.txt is not the new one"
echo "https: refused while the store lacked the authority (exit 1), updated once it held it (exit 3)"
