#!/usr/bin/env bash
# updater.exe under Wine as on a Chinese Windows (code page 936): a Config.ini that Notepad
# saved in the ANSI code page (GBK) names a Chinese log file, and the release brings files
# with Chinese names into a Chinese directory. The log must appear under its Chinese name and
# the files in place.
# e2e_chinese.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
wine_run() { "$root/scripts/wine-run" "$build" "$@"; }

served_app e2e-chinese 应用程序
mkdir -p "$served/资源"
cp "$build/updater.exe" "$app/自动升级.exe"
printf '[UPDATE]\r\nLISTADDRESS=%s/列表.ini\r\nLOGFILE=升级日志.log\r\n[INFO]\r\nVERSION=1.0\r\n' "$base" |
  iconv -f UTF-8 -t GBK >"$app/Config.ini"
printf '旧的说明\r\n' >"$app/说明.txt"
printf '新的说明\r\n' >"$served/说明.txt"
printf '图片数据' >"$served/资源/图标.dat"
printf '[INFO]\r\nVERSION=2.0\r\n[UPDATEFILE]\r\nFILE1=%s/说明.txt\r\nVERSION1=2.0\r\nFILE2=%s/资源/图标.dat\r\nVERSION2=2.0\r\n' \
  "$base" "$base" >"$served/列表.ini"

got=0
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine_run "$app/自动升级.exe" --quiet --yes >"$work/out" 2>"$work/err" || got=$?
[ "$got" = 3 ] || fail "exited $got, not 3; stderr: $(cat "$work/err")"
cmp -s "$app/说明.txt" "$served/说明.txt" || fail "说明.txt is not the new one"
cmp -s "$app/图标.dat" "$served/资源/图标.dat" || fail "图标.dat is not the new one"
[ -s "$app/升级日志.log" ] || fail "no log under its Chinese name: $(ls "$app")"
grep -q "说明.txt" "$app/升级日志.log" || fail "the log does not name 说明.txt: $(cat "$app/升级日志.log")"
echo "a GBK Config.ini on code page 936: log 升级日志.log written, 说明.txt and 图标.dat installed"
