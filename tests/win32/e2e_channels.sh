#!/usr/bin/env bash
# updater.exe under Wine choosing a channel and answering a host while a staged rollout holds
# it back: --channel writes Updater.ini and prints the address, --check says when on a second
# line, --check --json is one object a JSON parser reads, and CRITICAL=1 ends the wait.
# e2e_channels.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

served_app e2e-channels app
cp "$build/updater.exe" "$app/updater.exe"
printf '[UPDATE]\r\nLISTADDRESS=%s/list.ini\r\n[CHANNELS]\r\nbeta=%s/beta/list.ini\r\n[INFO]\r\nVERSION=1.0\r\n' \
  "$base" "$base" >"$app/Config.ini"
printf '[UPDATE]\r\nLOGFILE=update.log\r\n' >"$app/Updater.ini"
mkdir -p "$served/beta"
published=$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%SZ)
list() {
  printf '[INFO]\nVERSION=2.0\nCHANNEL=beta\nPUBLISHED=%s\n%s[UPDATEFILE]\nFILE1=%s/a.txt\nSIZE1=5\n' \
    "$published" "$1" "$base" >"$served/beta/list.ini"
}

expect_exit() {
  local want=$1 got=0
  shift
  "$@" >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = "$want" ] || fail "$* exited $got, not $want; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
}

expect_exit 0 wine_run "$app/updater.exe" --channel beta
[ "$(tr -d '\r' <"$work/out")" = "channel beta: $base/beta/list.ini" ] || fail "--channel said: $(cat "$work/out")"
[ "$(cat "$app/Updater.ini")" = "$(printf '[UPDATE]\r\nCHANNEL=beta\r\nLOGFILE=update.log\r')" ] ||
  fail "Updater.ini: $(cat -A "$app/Updater.ini")"
expect_exit 1 wine_run "$app/updater.exe" --channel nightly

list 'ROLLOUTPERCENT=50
'
printf 'SHARE=0.750000000\n' >"$app/.updater-state"
expect_exit 0 wine_run "$app/updater.exe" --check
[ "$(tr -d '\r' <"$work/out")" = "$(printf 'up to date\nrollout: 2.0 reaches this installation once ROLLOUTPERCENT is 76 or more')" ] ||
  fail "--check said: $(cat "$work/out")"

expect_exit 0 wine_run "$app/updater.exe" --check --json
python3 - "$work/out" <<'PY' || fail "--check --json said: $(cat "$work/out")"
import json, sys
d = json.loads(open(sys.argv[1], encoding="utf-8").read())
assert d["status"] == "rollout-waiting", d
assert d["channel"] == "beta" and d["version"] == "2.0" and d["newer"] is True, d
assert d["rollout"]["state"] == "waiting" and d["rollout"]["percent_needed"] == 76, d
assert d["rollout"]["share"] == 0.75 and d["download_bytes"] == 5, d
PY

list 'ROLLOUTPERCENT=0
CRITICAL=1
'
expect_exit 2 wine_run "$app/updater.exe" --check
[ "$(tr -d '\r' <"$work/out")" = "update available: 2.0" ] || fail "--check said: $(cat "$work/out")"
grep -q 'GET /beta/list.ini' "$work/requests.log" || fail "beta's list was never fetched"
! grep -q 'GET /list.ini' "$work/requests.log" || fail "stable's list was fetched"
echo "ok: channels and rollouts under Wine"
