#!/usr/bin/env bash
# updater.exe --quiet --wait PID under Wine for a host whose access list refuses all but
# waiting, as another user's process or an elevated one does to an ordinary user: the run
# downloads, then waits, and swaps nothing until the host has ended.
# e2e_wait.sh BUILD_DIR CHILD_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
child=$2
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }
# A host path as Wine shows it: drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

served_app e2e-wait app
host_pid_file=$work/host.pid
stop_host() {
  : >"$host_pid_file.stop"  # the host ends itself once this exists, within 50 ms
  served_app_cleanup
}
trap stop_host EXIT

cp "$build/updater.exe" "$app/updater.exe"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n' "$base" \
  >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"
printf 'new a\n' >"$served/a.txt"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/a.txt\nVERSION1=2.0\n' "$base" >"$served/list.ini"

wine_run "$child" --guarded "$(windows_path "$host_pid_file")" &
host=$!
wait_for "[ -s '$host_pid_file' ]" 60 || fail "the guarded host did not start"
pid=$(cat "$host_pid_file")

wine_run "$app/updater.exe" --quiet --yes --wait "$pid" >"$work/out" 2>"$work/err" &
updater=$!
waiting() { grep -q "waiting for process $pid to end" "$app/update.log" 2>/dev/null; }
wait_for "waiting || ! kill -0 $updater 2>/dev/null" 60 || true
if ! waiting; then
  wait "$updater" || true
  fail "the run did not wait for host $pid; stderr: $(cat "$work/err"); log: $(cat "$app/update.log")"
fi
sleep 1
kill -0 "$updater" 2>/dev/null || fail "the run ended while its host still ran: $(cat "$work/err")"
[ "$(cat "$app/a.txt")" = "old a" ] || fail "a.txt was replaced while its host still ran"

: >"$host_pid_file.stop"
wait "$host" || fail "the guarded host failed"
got=0
wait "$updater" || got=$?
[ "$got" = 3 ] || fail "exited $got, not 3; stderr: $(cat "$work/err")"
[ "$(cat "$app/a.txt")" = "new a" ] || fail "a.txt is not the new one after its host ended"
echo "waited for guarded host $pid, then updated"
