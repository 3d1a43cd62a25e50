# Shared by the end-to-end tests of updater.exe under Wine: the repository's root, the
# loopback server and waits of tests/e2e/lib.sh, and how a test fails.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_DIR=$root/tests/e2e
. "$E2E_DIR/lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

served_app_cleanup() {
  if [ -n "${SERVER_PID:-}" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  if [ -z "${KEEP_E2E:-}" ]; then rm -rf "$work"; fi
}

# served_app NAME APP: a fresh directory under the build tree ($work) holding the application
# directory APP ($app) and the served one ($served), the loopback server over $served ($base),
# both gone at exit unless KEEP_E2E is set. Needs $build.
served_app() {
  work=$(mktemp -d "$build/$1.XXXXXX")
  app=$work/$2
  served=$work/served
  mkdir -p "$app" "$served"
  trap served_app_cleanup EXIT
  start_server "$served" "$work"
  base="http://127.0.0.1:$PORT"
}

# free_port: a port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_tinyproxy DIR [USER PASSWORD]: tinyproxy on 127.0.0.1, logging to DIR/tinyproxy.log,
# asking for USER and PASSWORD (basic) when given; sets PROXY_PID and PROXY_PORT. The caller
# kills it.
start_tinyproxy() {
  PROXY_PORT=$(free_port)
  cat >"$1/tinyproxy.conf" <<CONF
Port $PROXY_PORT
Listen 127.0.0.1
Timeout 30
MaxClients 20
LogLevel Info
LogFile "$1/tinyproxy.log"
Allow 127.0.0.1
CONF
  if [ $# -ge 3 ]; then echo "BasicAuth $2 $3" >>"$1/tinyproxy.conf"; fi
  /usr/bin/tinyproxy -d -c "$1/tinyproxy.conf" >"$1/tinyproxy.out" 2>&1 &
  PROXY_PID=$!
  wait_for "python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", $PROXY_PORT), 1)' 2>/dev/null" 10 ||
    fail "tinyproxy did not start: $(cat "$1/tinyproxy.out")"
}
