#!/usr/bin/env bash
# updater.exe under Wine with the user's Internet Options naming a proxy auto-config script, in
# a Wine prefix of its own (the other tests rely on a prefix without one). The script sends the
# release's file through tinyproxy and the list directly; one that cannot be fetched leaves the
# default, and so does one that never comes, after the time limit; PROXY= in Config.ini
# overrides it. Each run must update the application, and the
# proxy's log must show the requests it carried and no others.
# With a script that never comes, the HTTP client's own test runs in this prefix too.
# e2e_proxy_script.sh BUILD_DIR PROXY_SCRIPT_TESTS_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
client_tests=$2
. "$(dirname "$0")/e2e_lib.sh"
unset http_proxy https_proxy  # the default, where no script answers, is then direct
prefix_home=$build/proxy-script-tests
mkdir -p "$prefix_home"
wine_run() { "$root/scripts/wine-run" "$prefix_home" "$@"; }

PROXY_PID= SILENT_PID=
served_app e2e-proxy-script app
trap 'served_app_cleanup; kill $PROXY_PID $SILENT_PID 2>/dev/null || true' EXIT
# Wine sends a proxy the origin's own request line when both have the same host name, so the
# origin is named localhost and the proxy 127.0.0.1.
origin="http://localhost:$PORT"
printf 'new a through the script'"'"'s proxy\n' >"$served/a.txt"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/a.txt\nVERSION1=2.0\n' "$origin" >"$served/list.ini"

start_tinyproxy "$work"
dead_port=$(free_port)

# A server that takes connections and never answers, for a script that never comes.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True: held.append(s.accept()[0])
' "$work/silent.port" &
SILENT_PID=$!
wait_for "[ -s '$work/silent.port' ]" 10 || fail "the silent server did not start"

cat >"$served/files-by-proxy.pac" <<PAC
function FindProxyForURL(url, host) {
  if (shExpMatch(url, "*/a.txt")) return "PROXY 127.0.0.1:$PROXY_PORT";
  return "DIRECT";
}
PAC
cat >"$served/all-to-nowhere.pac" <<PAC
function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:$dead_port"; }
PAC

# use_script URL: Internet Options' "Use automatic configuration script" with URL, as Windows
# keeps it (a version, a counter, flags: 1 direct, 4 script; then the proxy, the bypass list and
# the script's address, each after its length).
use_script() {
  local blob
  blob=$(python3 - "$1" <<'PY'
import struct, sys
url = sys.argv[1].encode()
print((struct.pack("<5I", 0x46, 1, 1 | 4, 0, 0) + struct.pack("<I", len(url)) + url
       + bytes(32)).hex())
PY
)
  wine_run reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /t REG_BINARY /d "$blob" /f >/dev/null
}

# run_case NAME SCRIPT_URL PROXY_KEY_LINE CARRIED: a fresh application at 1.0, one update run;
# CARRIED is what the proxy must have carried: the file alone, or nothing.
run_case() {
  local name=$1 script=$2 key=$3 carried=$4 dir=$work/$1 got=0 before after
  mkdir -p "$dir"
  cp "$build/updater.exe" "$dir/updater.exe"
  printf '[UPDATE]\nLISTADDRESS=%s/list.ini\n%b[INFO]\nVERSION=1.0\n' "$origin" "$key" >"$dir/Config.ini"
  printf 'old a\n' >"$dir/a.txt"
  use_script "$script"
  before=$(grep -c "$origin/" "$work/tinyproxy.log" 2>/dev/null || true)
  wine_run "$dir/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = 3 ] || fail "$name: exited $got, not 3; stderr: $(cat "$work/err")"
  cmp -s "$dir/a.txt" "$served/a.txt" || fail "$name: a.txt is not the new one"
  after=$(grep -c "$origin/" "$work/tinyproxy.log" 2>/dev/null || true)
  if [ "$carried" = file ]; then
    grep -q "GET $origin/a.txt" "$work/tinyproxy.log" || fail "$name: the file did not go through the proxy: $(cat "$work/tinyproxy.log")"
    ! grep -q "$origin/list.ini" "$work/tinyproxy.log" || fail "$name: the list went through the proxy, against the script"
  else
    [ "$after" = "$before" ] || fail "$name: the proxy carried a request it should not have"
  fi
  echo "$name: updated, $((after - before)) requests through the proxy"
}

run_case script "http://127.0.0.1:$PORT/files-by-proxy.pac" "" file
run_case missing-script "http://127.0.0.1:$PORT/no-such.pac" "" nothing
use_script "http://127.0.0.1:$(cat "$work/silent.port")/proxy.pac"
UPDATER_TEST_URL="$origin/a.txt" wine_run "$client_tests" >"$work/client.out" 2>&1 ||
  fail "the client's test with a silent script: $(cat "$work/client.out")"
echo "silent script: the client's wait dispatches messages and ends at a cancel"
start=$SECONDS
run_case silent-script "http://127.0.0.1:$(cat "$work/silent.port")/proxy.pac" "" nothing
[ $((SECONDS - start)) -le 60 ] || fail "silent-script: the run waited $((SECONDS - start)) s for the script"
run_case key-over-script "http://127.0.0.1:$PORT/all-to-nowhere.pac" "PROXY=DIRECT\n" nothing
