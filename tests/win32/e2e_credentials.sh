#!/usr/bin/env bash
# updater.exe under Wine with credentials in its addresses: "user:password@" in LISTADDRESS and
# FILEn for a server that asks for them (the loopback server's /private/), and in PROXY= for
# tinyproxy with basic authentication. Each is given when asked for, decoded, and shown on
# neither output; a refusal or a proxy that is down fails the run with the reason.
# e2e_credentials.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

work=$(mktemp -d "$build/e2e-credentials.XXXXXX")
served=$work/served
mkdir -p "$served"
PROXY_PID=
cleanup() {
  python3 "$root/tests/win32/loopback_server.py" stop "$work/server.pid"
  [ -n "$PROXY_PID" ] && kill "$PROXY_PID" 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/tests/win32/loopback_server.py" start "$work/server.port" "$work/server.pid" \
  "$served" || fail "the loopback server did not start"
port=$(cat "$work/server.port")
# The loopback server's own user and password, and tinyproxy's; as addresses carry them.
server_user='alice:s3cret%20p%40ss%3Aw%25rd'
proxy_user='bob:pr0xy%2Dpw'
start_tinyproxy "$work" bob pr0xy-pw
proxy="127.0.0.1:$PROXY_PORT"
dead="127.0.0.1:$(free_port)"

printf 'new a\n' >"$served/a.txt"
# Wine sends a proxy the origin's own request line when both have the same host name, so the
# origin is named localhost and the proxy 127.0.0.1.
for origin in "127.0.0.1:$port" "localhost:$port"; do
  for route in site private; do
    printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=http://%s@%s/%s/a.txt\nVERSION1=2.0\n' \
      "$server_user" "$origin" "$route" >"$served/list-$route-${origin%%:*}.ini"
  done
done

# run_case NAME LISTADDRESS PROXY_KEY EXIT WORDS...: a fresh application at 1.0, one run.
run_case() {
  local name=$1 list=$2 key=$3 want=$4 app=$work/$1 got=0 words secret
  shift 4
  mkdir -p "$app"
  cp "$build/updater.exe" "$app/updater.exe"
  printf '[UPDATE]\nLISTADDRESS=%s\nLOGFILE=update.log\n%s[INFO]\nVERSION=1.0\n' "$list" \
    "${key:+PROXY=$key$'\n'}" >"$app/Config.ini"
  printf 'old a\n' >"$app/a.txt"
  wine_run "$app/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = "$want" ] || fail "$name: exited $got, not $want; stderr: $(cat "$work/err")"
  if [ "$want" = 3 ]; then
    cmp -s "$app/a.txt" "$served/a.txt" || fail "$name: a.txt is not the new one"
  else
    [ "$(cat "$app/a.txt")" = "old a" ] || fail "$name: a.txt changed"
  fi
  for words in "$@"; do
    grep -qF -- "$words" "$work/err" || fail "$name: stderr does not say \"$words\": $(cat "$work/err")"
  done
  # (The log's own lines are issue 37's.)
  for secret in s3cret pr0xy; do
    ! grep -qF -- "$secret" "$work/out" "$work/err" ||
      fail "$name: a credential shows: $(cat "$work/out" "$work/err")"
  done
  echo "$name: exit $got"
}

run_case server-asks "http://$server_user@127.0.0.1:$port/private/list-private-127.0.0.1.ini" "" 3
run_case server-asks-and-gets-none "http://127.0.0.1:$port/private/list-private-127.0.0.1.ini" "" 1 \
  "401"
before=$(grep -c "GET http://localhost:$port/" "$work/tinyproxy.log" || true)
run_case proxy-asks "http://localhost:$port/site/list-site-localhost.ini" "http://$proxy_user@$proxy" 3
after=$(grep -c "GET http://localhost:$port/" "$work/tinyproxy.log" || true)
[ "$after" -gt "$before" ] || fail "proxy-asks: tinyproxy carried nothing: $(cat "$work/tinyproxy.log")"
run_case both-ask "http://$server_user@localhost:$port/private/list-private-localhost.ini" \
  "http://$proxy_user@$proxy" 3
run_case proxy-asks-and-gets-none "http://localhost:$port/site/list-site-localhost.ini" \
  "http://$proxy" 1 "proxy answered" "407"
run_case proxy-down "http://localhost:$port/site/list-site-localhost.ini" \
  "http://$proxy_user@$dead" 1 "HEAD http://localhost:$port/site/list-site-localhost.ini: through the proxy $dead: "
n=$(grep -o "HEAD http://localhost" "$work/err" | wc -l)
[ "$n" = 1 ] || fail "proxy-down: the request is named $n times: $(cat "$work/err")"
