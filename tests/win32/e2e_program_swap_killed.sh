#!/usr/bin/env bash
# updater.exe killed between the two renames of its own swap (the running program renamed to
# updater.exe.del, the new copy not yet moved in from updater.exe.bak), under Wine in a prefix
# of the test's own whose server holds still right after that rename (StallRename.c), so the
# kill lands exactly there. Then a run of either copy, as a host that finds updater.exe missing
# starts one, completes the swap, and the next run of updater.exe finishes the update.
# e2e_program_swap_killed.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"

served_app e2e-swap-killed app
prefix=$work/wineprefix
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  served_app_cleanup
}
trap cleanup EXIT
# The build's prefix, made if it is not there yet, copied: this test's server is its own.
"$root/scripts/wine-run" "$build" cmd /c exit >/dev/null 2>&1
# Other tests come and go in the shared prefix's temporary directories meanwhile: a file of
# theirs that vanishes under the copy is no loss, anything else is.
if ! cp -a "$build/wineprefix" "$prefix" 2>"$work/copy.err"; then
  if grep -v "wineprefix/drive_c/users/[^/]*/Temp/" "$work/copy.err" | grep -q .; then
    fail "copying the prefix: $(cat "$work/copy.err")"
  fi
fi
cc -shared -fPIC -O2 -o "$work/stall.so" "$root/tests/win32/StallRename.c" -ldl
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
mark=$work/stalled
LD_PRELOAD=$work/stall.so STALL_MARK=$mark STALL_FROM=/updater.exe STALL_TO=/updater.exe.del \
  wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null

cp "$build/updater.exe" "$served/updater.exe"
printf 'release 2.0' >>"$served/updater.exe"  # bytes after the image, which Windows ignores
printf 'new a\n' >"$served/a.txt"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=2.0\n' "$base" \
  >"$served/Config.ini"
size=$(stat -c %s "$served/updater.exe")
sum=$(sha256sum "$served/updater.exe" | cut -d' ' -f1)
cat >"$served/list.ini" <<LIST
[INFO]
VERSION=2.0
[UPDATEFILE]
FILE1=$base/updater.exe
SIZE1=$size
SHA2561=$sum
FILE2=$base/a.txt
FILE3=$base/Config.ini
LIST

# run WANT PROGRAM ARGS...: the program under this prefix, which must exit WANT.
run() {
  local want=$1 got=0
  shift
  wine "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
  [ "$got" = "$want" ] || fail "$* exited $got, not $want: $(tr -d '\r' <"$work/err")"
}

for copy in updater.exe.bak updater.exe.del; do
  rm -rf "$app" && mkdir -p "$app"
  cp "$build/updater.exe" "$app/updater.exe"
  printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n' "$base" \
    >"$app/Config.ini"
  printf 'old a\n' >"$app/a.txt"
  rm -f "$mark"
  wine "$app/updater.exe" --quiet >"$work/out" 2>"$work/err" </dev/null &
  updater=$!
  wait_for "[ -e '$mark' ] || ! kill -0 $updater 2>/dev/null" 60 || true
  [ -e "$mark" ] || fail "the run never renamed updater.exe away: $(tr -d '\r' <"$work/err")"
  kill -KILL "$updater"
  wait "$updater" 2>/dev/null || true
  rm -f "$mark"
  [ ! -e "$app/updater.exe" ] || fail "updater.exe is there: the kill came too late"
  cmp -s "$app/updater.exe.del" "$build/updater.exe" || fail "updater.exe.del is not the old program"
  cmp -s "$app/updater.exe.bak" "$served/updater.exe" || fail "updater.exe.bak is not the new program"

  # The host finds no updater.exe and starts a copy; it completes the swap first.
  run 2 "$app/$copy" --check
  cmp -s "$app/updater.exe" "$served/updater.exe" || fail "$copy did not move the new program in"
  [ ! -e "$app/updater.exe.bak" ] || fail "$copy left updater.exe.bak"
  grep -q 'completed the swap of updater.exe' "$app/update.log" || fail "the log: $(cat "$app/update.log")"

  run 3 "$app/updater.exe" --quiet
  cmp -s "$app/a.txt" "$served/a.txt" || fail "a.txt is not the new one after $copy"
  cmp -s "$app/Config.ini" "$served/Config.ini" || fail "Config.ini is not the new one after $copy"
  run 0 "$app/updater.exe" --quiet
  for leftover in updater.exe.bak updater.exe.del a.txt.del Config.ini.del; do
    [ ! -e "$app/$leftover" ] || fail "$leftover was left after $copy"
  done
done
echo "killed between the renames of updater.exe's own swap twice; updater.exe.bak and updater.exe.del each completed it"
