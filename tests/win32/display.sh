#!/usr/bin/env bash
# A virtual X display for the window tests under Wine:
#   display.sh start STATE | stop STATE | run STATE BUILD_DIR PROGRAM [ARGS...]
# start picks a free display, starts Xvfb on it (no TCP) and notes it in STATE; run starts a
# Windows program on it through wine-run; stop ends that Xvfb and the prefix's Wine server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1 state=$2
shift 2
case $action in
  start)
    for n in $(seq 91 140); do
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
        echo "$n $pid" >"$state"
        exit 0
      fi
      kill "$pid" 2>/dev/null || true
    done
    echo "display.sh: no display could be started" >&2
    exit 1
    ;;
  stop)
    [ -f "$state" ] || exit 0
    read -r n pid <"$state" || true
    kill "$pid" 2>/dev/null || true
    rm -f "$state"
    ;;
  run)
    read -r n _ <"$state"
    export DISPLAY=":$n"
    exec "$here/../../scripts/wine-run" "$@"
    ;;
  *)
    echo "usage: $0 start|stop|run STATE ..." >&2
    exit 64
    ;;
esac
