#!/usr/bin/env bash
# updater.exe under Wine through a real proxy (tinyproxy on 127.0.0.1): once as the
# environment's http_proxy names it, once as PROXY= in Config.ini names it while http_proxy
# points nowhere, once with PROXY=DIRECT past a dead http_proxy, and once as PROXY= in a UTF-16
# Updater.ini names it over Config.ini's DIRECT. Each run must update the
# application, and the proxy's log must show the requests it carried and no others.
# e2e_proxy.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

work=$(mktemp -d "$build/e2e-proxy.XXXXXX")
served=$work/served
mkdir -p "$served"
PROXY_PID=
cleanup() {
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "$PROXY_PID" ] && kill "$PROXY_PID" 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT


start_server "$served" "$work"
# Wine sends a proxy the origin's own request line when both have the same host name, so the
# origin is named localhost and the proxy 127.0.0.1.
base="http://localhost:$PORT"
printf 'new a through the proxy\n' >"$served/a.txt"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/a.txt\nVERSION1=2.0\n' "$base" >"$served/list.ini"

start_tinyproxy "$work"
proxy="http://127.0.0.1:$PROXY_PORT"
dead="http://127.0.0.1:$(free_port)"

# run_case NAME HTTP_PROXY PROXY_KEY_LINE CARRIED [SETTINGS_KEY_LINE]: a fresh application at
# 1.0, one update run; with SETTINGS_KEY_LINE, an Updater.ini in UTF-16 with its mark, as
# Notepad saves it, holding that line.
run_case() {
  local name=$1 env_proxy=$2 key=$3 carried=$4 settings=${5:-} app=$work/$1 got=0 before after
  mkdir -p "$app"
  cp "$build/updater.exe" "$app/updater.exe"
  printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n%b[INFO]\nVERSION=1.0\n' "$base" "$key" >"$app/Config.ini"
  if [ -n "$settings" ]; then
    { printf '\xff\xfe'; printf '[UPDATE]\r\n%b' "$settings" | iconv -f UTF-8 -t UTF-16LE; } \
      >"$app/Updater.ini"
  fi
  printf 'old a\n' >"$app/a.txt"
  before=$(grep -c "GET $base/" "$work/tinyproxy.log" 2>/dev/null || true)
  http_proxy=$env_proxy wine_run "$app/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = 3 ] || fail "$name: exited $got, not 3; stderr: $(cat "$work/err")"
  cmp -s "$app/a.txt" "$served/a.txt" || fail "$name: a.txt is not the new one"
  after=$(grep -c "GET $base/" "$work/tinyproxy.log" 2>/dev/null || true)
  if [ "$carried" = yes ]; then
    [ "$after" -gt "$before" ] || fail "$name: the proxy carried nothing: $(cat "$work/tinyproxy.log")"
    grep -q "GET $base/a.txt" "$work/tinyproxy.log" || fail "$name: the file did not go through the proxy"
  else
    [ "$after" = "$before" ] || fail "$name: the proxy carried a request it should not have"
  fi
  echo "$name: updated, $((after - before)) requests through the proxy"
}

run_case environment "$proxy" "" yes
run_case config-key "$dead" "PROXY=$proxy\n" yes
run_case direct "$dead" "PROXY=DIRECT\n" no
# The installation's Updater.ini wins over the vendor's Config.ini.
run_case settings-file "$dead" "PROXY=DIRECT\n" yes "PROXY=$proxy\r\n"
