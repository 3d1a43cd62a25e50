#!/usr/bin/env bash
# updater.exe --quiet in a console (Wine's, on a pseudo-terminal) shows the transfer rate in
# the user's number format, as the Linux program does: "103,4KB/S" under a German locale,
# "103.4KB/S" under the default one. Wine takes the user's locale from LANG and LC_ALL.
# e2e_number_format.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"

served_app number-format app
cp "$build/updater.exe" "$app/updater.exe"
head -c 300000 /dev/urandom >"$served/big.bin"
printf '[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=%s/big.bin\n' "$base" >"$served/list.ini"
# 300 KB/s: a second of progress lines, each with its rate.
printf '[UPDATE]\nLISTADDRESS=%s/list.ini\nMAXRATE=300\n[INFO]\nVERSION=1.0\n' "$base" \
  >"$app/Config.ini"
printf '@Z:%s --quiet\r\n@echo rc=%%ERRORLEVEL%%\r\n' "$(printf '%s' "$app/updater.exe" | tr / '\\')" \
  >"$work/run.bat"
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

for case in "de_DE.UTF-8 , ." "C.UTF-8 . ,"; do
  read -r locale point other <<<"$case"
  # The console redraws its screen: cursor moves stand between the words once escapes are gone.
  (cd "$work" && LANG=$locale LC_ALL=$locale timeout 120 script -qec "wine cmd /c run.bat" /dev/null) |
    sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r' >"$work/screen" || true
  screen() { echo "under $locale, the console showed:"; cat "$work/screen"; }
  grep -aq 'rc=3' "$work/screen" || fail "the update did not end with 3; $(screen)"
  grep -aqE "[0-9][$point][0-9]KB/S" "$work/screen" || fail "no rate with '$point'; $(screen)"
  ! grep -aqE "[0-9][$other][0-9]KB/S" "$work/screen" || fail "a rate with '$other'; $(screen)"
  echo "$locale: the rate with '$point'"
done
