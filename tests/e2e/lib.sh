# Shared by the end-to-end test and the demo: a served directory, an X server, and the
# updater driven with xdotool. Every wait is bounded.

# wait_for CMD SECONDS: polls CMD every 0.1 s until it succeeds or time runs out.
wait_for() {
  local cmd=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    eval "$cmd" && return 0
    sleep 0.1
  done
  return 1
}

# start_server DIR WORK: serves DIR on 127.0.0.1; sets SERVER_PID, PORT, SERVER_LOG.
start_server() {
  local dir=$1 work=$2
  SERVER_LOG=$work/requests.log
  : >"$SERVER_LOG"
  python3 "$E2E_DIR/serve.py" "$dir" "$work/port" "$SERVER_LOG" 600 &
  SERVER_PID=$!
  wait_for "[ -s '$work/port' ]" 10 || { echo "server did not start" >&2; return 1; }
  PORT=$(cat "$work/port")
}

# start_xvfb: starts a private X server; sets XVFB_PID and exports DISPLAY.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local n
  read -r -t 10 n <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$n"
}

# main_window PID: the id of the updater's main window (the first window with its title).
main_window() {
  xdotool search --all --pid "$1" --name '^自动升级$' 2>/dev/null | head -n 1
}

# click_update WID: clicks the "升级" button (its centre, in window coordinates).
click_update() {
  xdotool mousemove --window "$1" 376 340 click 1
}

# click_close WID: clicks the "关闭" button.
click_close() {
  xdotool mousemove --window "$1" 496 340 click 1
}

# answer_dialog PID MAIN KEY LIMIT: waits up to LIMIT seconds for a dialog of PID (a window
# other than the main one), presses KEY on it and prints its title; fails when none came.
answer_dialog() {
  local pid=$1 main=$2 key=$3 limit=$4 i w
  for ((i = 0; i < limit * 5; i++)); do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      echo "dialog: $(xdotool getwindowname "$w")"
      xdotool windowfocus --sync "$w" key "$key" 2>/dev/null || true
      sleep 0.3
      return 0
    done
    sleep 0.2
  done
  return 1
}

# answer_dialogs PID MAIN LIMIT: presses Enter on every dialog of PID (windows other than the
# main one) until PID exits or LIMIT seconds pass. Prints each dialog's title.
answer_dialogs() {
  local pid=$1 main=$2 limit=$3 i w
  for ((i = 0; i < limit * 5; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      echo "dialog: $(xdotool getwindowname "$w")"
      xdotool windowfocus --sync "$w" key Return 2>/dev/null || true
      sleep 0.3
    done
    sleep 0.2
  done
  return 1
}
