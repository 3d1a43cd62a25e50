# Helpers for bench/run: the loopback servers, clocks and the record of results.
# Sourced; expects WORK (the run's temporary directory) to be set.

# A free TCP port on 127.0.0.1.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# nginx itself: start_nginx ROOT DIR, shared with the end-to-end tests.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/nginx.sh"

# Lines in nginx's access log so far: a mark for served_bytes.
log_mark() { wc -l <"$WORK/nginx/access.log"; }
# Body bytes nginx has sent since mark $1.
served_bytes() {
  tail -n +$(($1 + 1)) "$WORK/nginx/access.log" | awk '{ n += $4 } END { print n + 0 }'
}

# Starts the misbehaving server (bench/stall_server.py); sets STALL_PID and STALL_PORT.
start_stall_server() {
  local port_file=$WORK/stall.port
  python3 "$BENCH_DIR/stall_server.py" "$port_file" 3600 &
  STALL_PID=$!
  local deadline=$((SECONDS + 10))
  until [ -s "$port_file" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  STALL_PORT=$(cat "$port_file")
}

stop_pid() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Seconds since an arbitrary point, with microseconds, without starting a process.
now() { echo "${EPOCHREALTIME/,/.}"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }

# Appends "CASE KEY VALUE" to the results.
record() { echo "$1 $2 $3" >>"$WORK/results.txt"; }
# Records every key=value of a driver's line under CASE, with the keys prefixed by $2.
record_line() {
  local kv
  for kv in $3; do record "$1" "$2${kv%%=*}" "${kv#*=}"; done
}

# An application directory whose Config.ini points at list URL $2 and says version 1.0.
make_app() {
  mkdir -p "$1"
  printf '[UPDATE]\nLISTADDRESS=%s\n[INFO]\nVERSION=1.0\n' "$2" >"$1/Config.ini"
}

# Writes an update list $1 (version 2.0) naming URL $2, with the size and SHA-256 of file $3.
write_hashed_list() {
  printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s\nVERSION1=2.0\nSIZE1=%s\nSHA2561=%s\n' \
    "$2" "$(stat -c %s "$3")" "$(sha256sum "$3" | cut -d' ' -f1)" >"$1"
}

# Writes an update list $1 (version 2.0) naming the URLs given after it.
write_list() {
  local list=$1 i=0 url
  shift
  { printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\n'
    for url in "$@"; do
      i=$((i + 1))
      printf 'FILE%d=%s\nVERSION%d=2.0\n' "$i" "$url" "$i"
    done; } >"$list"
}
