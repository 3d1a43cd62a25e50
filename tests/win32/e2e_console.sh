#!/usr/bin/env bash
# updater.exe under Wine as a host application starts it, against a loopback server: --check
# sees the release, --quiet --yes installs it (updater.exe itself among the files, renamed away
# while it runs), --check then finds it up to date and the next run removes the old program.
# e2e_console.sh BUILD_DIR [LENGTH]: with LENGTH, in an application directory whose Windows path
# (Z: and the host's) has at least that many characters.
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

served_app e2e app
while [ $((${#app} + 2)) -lt "${2:-0}" ]; do app=$app/dddddddddddddddddddddddddddddddddddddddd; done
mkdir -p "$app"

cp "$build/updater.exe" "$app/updater.exe"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n' "$base" \
  >"$app/Config.ini"
printf 'old a\n' >"$app/a.txt"

printf 'new a, longer than before\n' >"$served/a.txt"
printf '说明 2.0\n' >"$served/说明.txt"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nLOGFILE=update.log\n[INFO]\nVERSION=2.0\n' "$base" \
  >"$served/Config.ini"
# The new program: the same image with bytes after it, which Windows ignores.
cp "$build/updater.exe" "$served/updater.exe"
printf 'release 2.0' >>"$served/updater.exe"
cat >"$served/list.ini" <<LIST
[INFO]
VERSION=2.0
[UPDATEFILE]
FILE1=$base/a.txt
VERSION1=2.0
FILE2=$base/说明.txt
VERSION2=2.0
FILE3=$base/updater.exe
VERSION3=2.0
FILE4=$base/Config.ini
VERSION4=2.0
LIST

expect_exit() {
  local want=$1 got=0
  shift
  "$@" >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = "$want" ] || fail "$* exited $got, not $want; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
}

# The paths the program shows are Windows paths: its directory ends with '\'. A list whose
# address ends with '/' has no name, so the program's directory itself is what holds the name.
mkdir -p "$served/dir"
cp "$app/Config.ini" "$work/Config.ini"
printf '[UPDATE]\nLISTADDRESS=%s/dir/\n[INFO]\nVERSION=1.0\n' "$base" >"$app/Config.ini"
expect_exit 1 wine_run "$app/updater.exe" --quiet
shown="Z:$(printf '%s' "$app" | tr / '\\')\\"
grep -qF "name $shown:" "$work/err" || fail "the program's directory is not shown as $shown: $(cat "$work/err")"
mv "$work/Config.ini" "$app/Config.ini"
# A list address whose last part is the program's own name, in other case: saved, the list
# would replace updater.exe, so it is not fetched at all.
cp "$app/Config.ini" "$work/Config.ini"
printf '[UPDATE]\nLISTADDRESS=%s/list.ini?next=/x/UPDATER.EXE\n[INFO]\nVERSION=1.0\n' "$base" \
  >"$app/Config.ini"
expect_exit 1 wine_run "$app/updater.exe" --check
grep -q "over the updater's own updater.exe" "$work/err" || fail "--check said: $(cat "$work/err")"
cmp "$app/updater.exe" "$build/updater.exe" || fail "updater.exe was replaced by the list"
! grep -q 'GET /list.ini' "$work/requests.log" || fail "the list was fetched"
cp "$work/Config.ini" "$app/Config.ini"

expect_exit 2 wine_run "$app/updater.exe" --check
grep -qx 'update available: 2.0' "$work/out" || fail "--check said: $(cat "$work/out")"

# The host asks to be started again, in the application's directory, once the update is in.
expect_exit 3 wine_run "$app/updater.exe" --quiet --yes --relaunch -- cmd.exe /c \
  "echo relaunched>relaunched.txt"
wait_for "[ -s '$app/relaunched.txt' ]" 20 || fail "the host was not started again in $app"
cmp "$app/a.txt" "$served/a.txt" || fail "a.txt is not the new one"
# Off a terminal, each file that came down has one line, once.
for name in a.txt updater.exe Config.ini; do
  line="$name $(stat -c %s "$served/$name") bytes"
  [ "$(grep -cxF "$line" "$work/err")" = 1 ] || fail "not once \"$line\": $(cat "$work/err")"
done
cmp "$app/说明.txt" "$served/说明.txt" || fail "说明.txt is not the new one"
cmp "$app/updater.exe" "$served/updater.exe" || fail "updater.exe is not the new one"
cmp "$app/Config.ini" "$served/Config.ini" || fail "Config.ini is not the new one"
for leftover in a.txt.bak a.txt.del 说明.txt.bak Config.ini.bak Config.ini.del; do
  [ ! -e "$app/$leftover" ] || fail "$leftover was left behind"
done
grep -q 'GET /list.ini' "$work/requests.log" || fail "the list was never fetched"
[ -s "$app/update.log" ] || fail "no log was written"

# The running program cannot be removed: its previous copy stays until the next start, and a
# check is such a start.
[ -e "$app/updater.exe.del" ] || fail "the running program's previous copy is already gone"
expect_exit 0 wine_run "$app/updater.exe" --check
grep -qx 'up to date' "$work/out" || fail "--check afterwards said: $(cat "$work/out")"
[ ! -e "$app/updater.exe.del" ] || fail "--check left the previous program of a finished update"
# Waited for, the host is started again however the run ends (here the list is missing), and
# UPDATER_EXIT tells it the exit code, whatever value the updater itself was given.
cp "$app/Config.ini" "$work/Config.ini"
printf '[UPDATE]\nLISTADDRESS=%s/missing.ini\n[INFO]\nVERSION=1.0\n' "$base" >"$app/Config.ini"
UPDATER_EXIT=99 expect_exit 1 wine_run "$app/updater.exe" --quiet --wait 999996 --relaunch -- \
  cmd.exe /c "echo exit %UPDATER_EXIT% >exit.txt"
wait_for "[ -s '$app/exit.txt' ]" 20 || fail "the host was not started again after a failed run"
grep -q '^exit 1' "$app/exit.txt" || fail "UPDATER_EXIT said: $(cat "$app/exit.txt")"
mv "$work/Config.ini" "$app/Config.ini"

expect_exit 0 wine_run "$app/updater.exe" --quiet
[ ! -e "$app/updater.exe.del" ] || fail "the old program is still there after a second run"
# A relative command is the application's: started from another directory, the updater runs
# the application's tools\updater.exe, not the caller's copy. Each copy asks the server for a
# list of its own, which tells them apart. (No program starts from a directory past MAX_PATH,
# on Windows as under Wine: the long directory's run leaves this out.)
if [ -z "${2:-}" ]; then
  caller=$work/caller
  for whose in app caller; do
    if [ "$whose" = app ]; then dir=$app; else dir=$caller; fi
    mkdir -p "$dir/tools"
    cp "$build/updater.exe" "$dir/tools/updater.exe"
    printf '[UPDATE]\nLISTADDRESS=%s/%s-tools.ini\n[INFO]\nVERSION=1.0\n' "$base" "$whose" \
      >"$dir/tools/Config.ini"
  done
  printf 'a for 3.0\n' >"$served/a.txt"
  printf '[INFO]\nVERSION=3.0\n[UPDATEFILE]\nFILE1=%s/a.txt\n' "$base" >"$served/list.ini"
  (cd "$caller" && expect_exit 3 wine_run "$app/updater.exe" --quiet --relaunch -- 'tools\updater.exe' --check)
  wait_for "grep -q 'HEAD /app-tools.ini' '$work/requests.log'" 20 ||
    fail "the application's tools\\updater.exe was not started: $(cat "$work/requests.log")"
  ! grep -q 'caller-tools.ini' "$work/requests.log" || fail "the caller's tools\\updater.exe ran"
fi
# A release with names no Windows directory holds as files of their own: the rest goes in, the
# run ends with 5, and standard error names each refused name, which no question did.
refusing=$work/refusing
mkdir -p "$refusing"
cp "$build/updater.exe" "$refusing/updater.exe"
printf '[UPDATE]\nLISTADDRESS=%s/refusing.ini\n[INFO]\nVERSION=1.0\n' "$base" >"$refusing/Config.ini"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/a.txt\nFILE2=%s/CON\nFILE3=%s/c:x.dll\n' \
  "$base" "$base" "$base" >"$served/refusing.ini"
expect_exit 5 wine_run "$refusing/updater.exe" --quiet
for name in CON c:x.dll; do
  grep -qx "not installed, its name is refused: $name" "$work/err" ||
    fail "the refused $name is not named: $(cat "$work/err")"
done
cmp "$refusing/a.txt" "$served/a.txt" || fail "a.txt beside the refused names is not the new one"

echo "updated under Wine: exit codes 1 (a list named like the program), 2, 3 (relaunched), 1 (relaunched, UPDATER_EXIT=1), 0, 0, 3 (the application's command), 5 (two names refused)"
