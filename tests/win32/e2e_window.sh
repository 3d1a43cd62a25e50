#!/usr/bin/env bash
# Whole runs through the Win32 window under Wine on a virtual display, against a loopback
# server, driven as a user drives them:
#   update  a click on 升级, Enter on the message that follows; the window closes by itself
#           with the new files in place and exit code 3;
#   refuse  a file the server does not have, listed first: its question answered 否 (the N
#           key); nothing is replaced, and the window, closed with 关闭, ends with 4;
#   cancel  a click on 取消 during a slow transfer (MAXRATE): nothing is replaced, and the
#           window, closed with 关闭, ends with 4;
#   partly  the file the server does not have, its question answered 是 (Enter): the rest is
#           installed, and the window closes itself after "升级成功" with 5;
#   idle    关闭 before any run: 0.
# e2e_window.sh BUILD_DIR [SCENARIO...]   (all five by default)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
scenarios=${*:-update refuse cancel partly idle}
. "$(dirname "$0")/e2e_lib.sh"
display=$root/tests/win32/display.sh
prefix=$build/window-e2e
mkdir -p "$prefix"

work=$(mktemp -d "$build/e2e-window.XXXXXX")
state=$work/display.state
cleanup() {
  # The prefix is this script's alone: ending its server ends the programs it started.
  [ -n "${WINDOW_PID:-}" ] && WINEPREFIX=$prefix/wineprefix wineserver -k 2>/dev/null || true
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null || true
  "$display" stop "$state"
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: ${scenario:-}: $*" >&2
  ps -eo pid,etime,args | grep -i "[u]pdater.exe" | sed "s/^/  still running: /" >&2 || true
  # What the display showed, for whoever reads the failure.
  [ -n "${DISPLAY:-}" ] && import -window root "$build/e2e-window-failure.png" 2>/dev/null &&
    echo "  screen: $build/e2e-window-failure.png" >&2
  [ -f "$run/window.log" ] && sed 's/^/  updater: /' "$run/window.log" >&2
  exit 1
}

"$display" start "$state"
read -r n _ <"$state"
export DISPLAY=":$n"

# xdotool's --name matches WM_NAME, which Wine writes as compound text for Chinese; the name
# it reads back is UTF-8, so the windows are compared one by one.
windows_named() {
  local w
  for w in $(xdotool search --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
  return 0
}

# set_up SCENARIO: the application at 1.0 and a served release 2.0 in $run.
set_up() {
  run=$work/$1
  app=$run/app
  served=$run/served
  mkdir -p "$app" "$served"
  local limit=""
  [ "$1" = cancel ] && limit="MAXRATE=20"  # 20 KB/s: the 2 MB file takes 100 s
  printf '[UPDATE]\nLISTADDRESS=%s/%s/served/list.ini\nLOGFILE=update.log\n%s\n[INFO]\nVERSION=1.0\n' \
    "$base" "$1" "$limit" >"$app/Config.ini"
  cp "$build/updater.exe" "$app/updater.exe"
  printf 'old a\n' >"$app/a.txt"
  printf 'new a, longer than before\n' >"$served/a.txt"
  printf '说明 2.0\n' >"$served/说明.txt"
  head -c 2000000 /dev/urandom >"$served/data.bin"
  printf '[UPDATE]\nLISTADDRESS=%s/%s/served/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=2.0\n' \
    "$base" "$1" >"$served/Config.ini"
  local first=a.txt last=""
  if [ "$1" = refuse ] || [ "$1" = partly ]; then
    first=missing.bin
    last="FILE5=$base/$1/served/a.txt"$'\n'"VERSION5=2.0"
  fi
  cat >"$served/list.ini" <<LIST
[INFO]
VERSION=2.0
[UPDATEFILE]
FILE1=$base/$1/served/$first
VERSION1=2.0
FILE2=$base/$1/served/说明.txt
VERSION2=2.0
FILE3=$base/$1/served/data.bin
VERSION3=2.0
FILE4=$base/$1/served/Config.ini
VERSION4=2.0
$last
LIST
}

start_window() {
  (
    cd "$app"
    code=0
    # C.UTF-8: Wine names host files in the locale's charset.
    LANG=${WINDOW_LANG:-C.UTF-8} "$display" run "$state" "$prefix" "$app/updater.exe" \
      >"$run/window.log" 2>&1 || code=$?
    echo "$code" >"$run/exit"
  ) &
  WINDOW_PID=$!
  wait_for '[ -n "$(windows_named 自动升级)" ]' 120 || fail "no window named 自动升级 in 120 s"
  main=$(windows_named 自动升级 | head -n 1)
  sleep 1
}

# The buttons' centres in window coordinates: 升级 (取消 during a run), and 关闭.
click_button() { xdotool mousemove --window "$main" 376 340 click 1; }
click_close() { xdotool mousemove --window "$main" 496 340 click 1; }

# answer_first KEY SECONDS: waits for the run's first message and presses KEY on it.
answer_first() {
  local w
  for ((i = 0; i < $2 * 10; i++)); do
    for w in $(windows_named 自动升级) $(windows_named 错误); do
      [ "$w" = "$main" ] && continue
      xdotool windowfocus "$w" 2>/dev/null || true
      sleep 0.2
      xdotool key --clearmodifiers "$1" 2>/dev/null || true
      sleep 0.5
      return 0
    done
    sleep 0.1
  done
  return 1
}

# answer KEY SECONDS: presses KEY on every message of the run until the window ends or
# SECONDS pass; prints how many messages there were.
answer() {
  local key=$1 limit=$2 seen=" " i w
  for ((i = 0; i < limit * 10; i++)); do
    [ -s "$run/exit" ] && break
    for w in $(windows_named 自动升级) $(windows_named 错误); do
      [ "$w" = "$main" ] && continue
      case $seen in *" $w "*) continue ;; esac
      seen="$seen$w "
      xdotool windowfocus "$w" 2>/dev/null || true
      sleep 0.2
      xdotool key --clearmodifiers "$key" 2>/dev/null || true
      sleep 0.5
    done
    sleep 0.1
  done
  echo $seen | wc -w
}

# close_and_wait: 关闭, and the window's exit code.
close_and_wait() {
  click_close
  wait_for "[ -s '$run/exit' ]" 30 || fail "the window did not end after 关闭"
  WINDOW_PID=
  cat "$run/exit"
}

# closed_by_itself CODE MEANING: Enter on every message until the window closes by itself
# (60 s at most) with exit code CODE; $dialogs holds how many messages there were.
closed_by_itself() {
  dialogs=$(answer Return 60)
  [ -s "$run/exit" ] || fail "the window did not close within 60 s of the click"
  code=$(cat "$run/exit")
  WINDOW_PID=
  [ "$code" = "$1" ] || fail "exit code $code, not $1 ($2)"
}

expect_untouched() {
  [ "$(cat "$app/a.txt")" = "old a" ] || fail "a.txt was replaced"
  grep -q 'VERSION=1.0' "$app/Config.ini" || fail "Config.ini was replaced"
  [ ! -e "$app/说明.txt" ] || fail "说明.txt was installed"
}

start_server "$work" "$work"
base="http://127.0.0.1:$PORT"
for scenario in $scenarios; do
  set_up "$scenario"
  start_window
  case $scenario in
    update)
      click_button
      closed_by_itself 3 updated
      [ "$dialogs" -ge 1 ] || fail "no message was shown"
      grep -q '升级成功' "$app/update.log" || fail "the log has no 升级成功: $(cat "$app/update.log")"
      for f in a.txt 说明.txt data.bin Config.ini; do
        cmp "$app/$f" "$served/$f" || fail "$f is not the new one"
      done
      for leftover in a.txt.bak a.txt.del data.bin.bak Config.ini.bak Config.ini.del; do
        [ ! -e "$app/$leftover" ] || fail "$leftover was left behind"
      done
      echo "update: $dialogs message(s) answered, exit code 3, files in place"
      ;;
    refuse)
      click_button
      answer_first n 60 || fail "no question was shown for missing.bin"
      sleep 2
      grep -q 'missing.bin' "$app/update.log" || fail "the log does not name missing.bin"
      code=$(close_and_wait)
      [ "$code" = 4 ] || fail "exit code $code, not 4 (stopped at a failed file)"
      expect_untouched
      echo "refuse: the question answered 否, nothing replaced, exit code 4"
      ;;
    cancel)
      click_button
      wait_for "grep -q 'GET /cancel/served/data.bin' '$work/requests.log'" 60 ||
        fail "data.bin was never asked for"
      sleep 2
      click_button  # 升级 has become 取消
      answer_first Return 3 || true  # a message, where the run shows one
      code=$(close_and_wait)
      [ "$code" = 4 ] || fail "exit code $code, not 4 (cancelled)"
      expect_untouched
      [ ! -e "$app/data.bin" ] || fail "a part of data.bin was installed"
      echo "cancel: 取消 during the transfer, nothing replaced, exit code 4"
      ;;
    partly)
      click_button
      closed_by_itself 5 "partly updated"
      [ "$dialogs" -ge 2 ] || fail "$dialogs message(s), not the question and 升级成功"
      cmp "$app/a.txt" "$served/a.txt" || fail "a.txt is not the new one"
      grep -q 'VERSION=1.0' "$app/Config.ini" || fail "the version was recorded"
      echo "partly: the question answered 是, the rest installed, exit code 5"
      ;;
    idle)
      code=$(close_and_wait)
      [ "$code" = 0 ] || fail "exit code $code, not 0 (closed before any run)"
      expect_untouched
      echo "idle: 关闭 before any run, exit code 0"
      ;;
    *) fail "no scenario $scenario" ;;
  esac
done
