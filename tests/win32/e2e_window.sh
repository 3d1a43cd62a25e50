#!/usr/bin/env bash
# A whole update through the Win32 window under Wine on a virtual display, against a loopback
# server: a click on 升级 at its place, Enter on the message that follows, and the window
# closes by itself with the new files in place and exit code 3.
# e2e_window.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
display=$root/tests/win32/display.sh
prefix=$build/window-e2e
mkdir -p "$prefix"

work=$(mktemp -d "$build/e2e-window.XXXXXX")
app=$work/app
served=$work/served
state=$work/display.state
mkdir -p "$app" "$served"
cleanup() {
  # The prefix is this script's alone: ending its server ends the programs it started.
  [ -n "${WINDOW_PID:-}" ] && WINEPREFIX=$prefix/wineprefix wineserver -k 2>/dev/null || true
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null || true
  "$display" stop "$state"
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  ps -eo pid,etime,args | grep -i "[u]pdater.exe" | sed "s/^/  still running: /" >&2 || true
  # What the display showed, for whoever reads the failure.
  [ -n "${DISPLAY:-}" ] && import -window root "$build/e2e-window-failure.png" 2>/dev/null &&
    echo "  screen: $build/e2e-window-failure.png" >&2
  [ -f "$work/window.log" ] && sed 's/^/  updater: /' "$work/window.log" >&2
  exit 1
}

start_server "$served" "$work"
base="http://127.0.0.1:$PORT"
cp "$build/updater.exe" "$app/updater.exe"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n' "$base" \
  >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"
printf 'new a, longer than before\n' >"$served/a.txt"
printf '说明 2.0\n' >"$served/说明.txt"
head -c 2000000 /dev/urandom >"$served/data.bin"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=2.0\n' "$base" \
  >"$served/Config.ini"
cat >"$served/list.ini" <<LIST
[INFO]
VERSION=2.0
[UPDATEFILE]
FILE1=$base/a.txt
VERSION1=2.0
FILE2=$base/说明.txt
VERSION2=2.0
FILE3=$base/data.bin
VERSION3=2.0
FILE4=$base/Config.ini
VERSION4=2.0
LIST

"$display" start "$state"
read -r n _ <"$state"
export DISPLAY=":$n"
(
  cd "$app"
  code=0
  # C.UTF-8: Wine names host files in the locale's charset, and a locale the host lacks
  # (zh_CN.UTF-8 here) leaves it none that can hold 说明.txt.
  LANG=${WINDOW_LANG:-C.UTF-8} "$display" run "$state" "$prefix" "$app/updater.exe" \
    >"$work/window.log" 2>&1 || code=$?
  echo "$code" >"$work/exit"
) &
WINDOW_PID=$!

# xdotool's --name matches WM_NAME, which Wine writes as compound text for Chinese; the name
# it reads back is UTF-8, so the windows are compared one by one.
windows_named() {
  local w
  for w in $(xdotool search --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
  return 0
}
wait_for '[ -n "$(windows_named 自动升级)" ]' 120 || fail "no window named 自动升级 in 120 s"
main=$(windows_named 自动升级 | head -n 1)
sleep 1
xdotool mousemove --window "$main" 376 340 click 1

# Every other window of that name is a message of the run: Enter answers it.
seen=" "
for ((i = 0; i < 600; i++)); do
  [ -s "$work/exit" ] && break
  for w in $(windows_named 自动升级); do
    [ "$w" = "$main" ] && continue
    case $seen in *" $w "*) ;; *) seen="$seen$w " ;; esac
    xdotool windowfocus "$w" 2>/dev/null || true
    sleep 0.2
    xdotool key --clearmodifiers Return 2>/dev/null || true
    sleep 0.5
  done
  sleep 0.1
done
[ -s "$work/exit" ] || fail "the window did not close within 60 s of the click"
code=$(cat "$work/exit")
WINDOW_PID=
[ "$code" = 3 ] || fail "exit code $code, not 3 (updated)"
dialogs=$(echo $seen | wc -w)
[ "$dialogs" -ge 1 ] || fail "no message was shown"
grep -q '升级成功' "$app/update.log" || fail "the log has no 升级成功: $(cat "$app/update.log")"
grep -q 'GET /list.ini' "$work/requests.log" || fail "the list was never fetched"
for f in a.txt 说明.txt data.bin Config.ini; do
  cmp "$app/$f" "$served/$f" || fail "$f is not the new one"
done
for leftover in a.txt.bak a.txt.del data.bin.bak Config.ini.bak Config.ini.del; do
  [ ! -e "$app/$leftover" ] || fail "$leftover was left behind"
done
echo "updated through the window under Wine: $dialogs message(s) answered, exit code 3"
