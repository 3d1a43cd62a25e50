#!/usr/bin/env bash
# updater.exe under Wine among files the host made, as where a Linux user runs it: symbolic links
# at its work names and at its log, which Wine shows as the files they name, and files of modes
# 0600 and 0644. Two releases go in; what the links name, outside the directory, stays as it was,
# the log is never written through a link, and each file keeps its mode.
# e2e_host_files.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

served_app e2e-host-files app
outside=$work/outside
mkdir -p "$outside"

cp "$build/updater.exe" "$app/updater.exe"
config() { printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=%s\n' "$base" "$1"; }
config 1.0 >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"
printf 'old b\n' >"$app/b.txt"
chmod 644 "$app/a.txt"
chmod 600 "$app/b.txt"

# release VERSION: a.txt, b.txt and Config.ini of that version on the server.
release() {
  printf 'a %s\n' "$1" >"$served/a.txt"
  printf 'b %s\n' "$1" >"$served/b.txt"
  config "$1" >"$served/Config.ini"
  printf '[INFO]\nVERSION=%s\n[UPDATEFILE]\nFILE1=%s/a.txt\nFILE2=%s/b.txt\nFILE3=%s/Config.ini\n' \
    "$1" "$base" "$base" "$base" >"$served/list.ini"
}

printf 'victim\n' >"$outside/victim.txt"
printf 'kept victim\n' >"$outside/kept-victim.txt"
printf 'log victim\n' >"$outside/log-victim.txt"
ln -s ../outside/victim.txt "$app/a.txt.bak"
ln -s ../outside/kept-victim.txt "$app/b.txt.del"
ln -s ../outside/missing.txt "$app/Config.ini.bak"
ln -s ../outside/log-victim.txt "$app/update.log"

run_quietly() {
  local got=0
  wine_run "$app/updater.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = 3 ] || fail "release $1: exited $got, not 3; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
}

for version in 2.0 3.0; do
  release "$version"
  run_quietly "$version"
  for name in a.txt b.txt Config.ini; do
    cmp "$app/$name" "$served/$name" || fail "release $version: $name is not the new one"
  done
  [ "$(stat -c %a "$app/a.txt")" = 644 ] || fail "release $version: a.txt is $(stat -c %a "$app/a.txt"), not 644"
  [ "$(stat -c %a "$app/b.txt")" = 600 ] || fail "release $version: b.txt is $(stat -c %a "$app/b.txt"), not 600"
  for name in a.txt.bak b.txt.del Config.ini.bak; do
    [ ! -e "$app/$name" ] && [ ! -L "$app/$name" ] || fail "release $version: $name was left behind"
  done
done
[ "$(cat "$outside/victim.txt")" = victim ] || fail "the file a.txt.bak named was changed"
[ "$(cat "$outside/kept-victim.txt")" = 'kept victim' ] || fail "the file b.txt.del named was changed"
[ ! -e "$outside/missing.txt" ] || fail "the link Config.ini.bak made what it named"
[ "$(cat "$outside/log-victim.txt")" = 'log victim' ] || fail "the log was written through its link"
[ -L "$app/update.log" ] || fail "the log's link was replaced"
echo "two releases under Wine beside host links, nothing reached through them, modes kept"
