#!/usr/bin/env bash
# updater-publish.exe under Wine writes what the Linux build of the same sources writes, byte
# for byte, for the same release and date: the list (to a file and to standard output), the
# release's Config.ini and the messages, for Chinese names and names with blanks, a release
# and a list under Chinese names, --previous, --config with two keys and --expires; under a
# Chinese code page (936) and a Western one (1252, which de_DE gives; scripts/setup makes both
# locales), with --patch-from: the same patches, and with --content-addressed the same files and
# patches under their digests. And a release both refuse, with the same words.
# publish_same_list.sh BUILD_DIR LINUX_TOOL
set -euo pipefail
build=$(cd "$1" && pwd)
linux_tool=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d "$build/publish-same-list.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One vendor's tree, made once and copied for each tool.
tree=$work/tree
mkdir -p "$tree/发布 1.1"
(cd "$tree" && minisign -G -p 新.pub -s 新.key -W >/dev/null) || fail "minisign -G failed"
old_key=RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3
for name in myapp.exe 使用说明.txt "read me.txt" "报告 (最终版).doc" "!\$&',;=@~.dat"; do
  printf '%s\r\n' "$name" >"$tree/发布 1.1/$name"
done
printf '[UPDATE]\r\nLISTADDRESS=https://updates.example.com/应用/list.ini\r\n[INFO]\r\nVERSION=1.0\r\n' \
  >"$tree/配置.ini"
head -c 100000 /dev/urandom >"$tree/发布 1.1/big.bin"
previous_date=$(date -u -d '-2 hour' +%Y-%m-%dT%H:%M:%SZ)
published=$(date -u -d '-1 hour' +%Y-%m-%dT%H:%M:%SZ)
# The release before, by the Linux tool: two files of it are unchanged in 1.1.
cp -a "$tree/发布 1.1" "$tree/发布 1.0"
printf 'older\r\n' >"$tree/发布 1.0/myapp.exe"
(cd "$tree" && "$linux_tool" --version 1.0 --base-url "https://updates.example.com/应用/1.0/" \
  --published "$previous_date" -o "列表 1.0.ini" "发布 1.0" 2>/dev/null) ||
  fail "the Linux tool could not publish 1.0"
# Its installed tree, for patches: big.bin and myapp.exe differ, the others are the same.
mv "$tree/发布 1.0" "$tree/安装 1.0"
cp "$tree/配置.ini" "$tree/安装 1.0/Config.ini"
printf 'changed in 1.1' | dd of="$tree/安装 1.0/big.bin" bs=1 seek=50000 conv=notrunc status=none

args=(--version 1.1 --base-url "https://updates.example.com/应用/1.1" --previous "列表 1.0.ini"
  --expires 30 --published "$published" --config 配置.ini --public-key "$old_key"
  --public-key 新.pub --patch-from "安装 1.0")
run_linux() { "$linux_tool" "$@"; }
run_windows() { "$root/scripts/wine-run" "$build" "$build/updater-publish.exe" "$@"; }

for locale in zh_CN.UTF-8 de_DE.UTF-8; do
  for system in linux windows; do
    dir=$work/$locale/$system
    mkdir -p "$dir"
    cp -a "$tree/." "$dir/"
    (
      cd "$dir"
      export LANG=$locale LC_ALL=$locale
      "run_$system" "${args[@]}" -o "列表 1.1.ini" "发布 1.1" 2>to-file.err ||
        fail "$system under $locale: $(cat to-file.err)"
      "run_$system" "${args[@]}" "发布 1.1" >to-stdout.ini 2>to-stdout.err ||
        fail "$system under $locale, to standard output: $(cat to-stdout.err)"
      # Content-addressed: the files and the patches under their digests beside the list. Its
      # messages name the list's directory in full, which differs, so they stay out of the tree.
      mkdir 站点
      "run_$system" "${args[@]}" --content-addressed -o "站点/列表 1.1.ini" "发布 1.1" \
        2>"$work/content-$locale-$system.err" ||
        fail "$system under $locale, content-addressed: $(cat "$work/content-$locale-$system.err")"
      # A name neither can publish.
      printf 'x' >"发布 1.1/100%.txt"
      got=0 && "run_$system" "${args[@]}" -o refused.ini "发布 1.1" 2>refused.err || got=$?
      [ "$got" = 1 ] || fail "$system under $locale took 100%.txt (exit $got)"
      rm "发布 1.1/100%.txt"
    )
  done
  diff -r "$work/$locale/linux" "$work/$locale/windows" >"$work/diff" ||
    fail "under $locale the trees differ: $(cat "$work/diff")"
  grep -q '^FILE2=https://updates.example.com/应用/1.1/Config.ini$' "$work/$locale/linux/列表 1.1.ini" ||
    fail "the list is not the one expected: $(cat "$work/$locale/linux/列表 1.1.ini")"
  grep -q '^FILE6=https://updates.example.com/应用/1.0/使用说明.txt$' "$work/$locale/linux/列表 1.1.ini" ||
    fail "使用说明.txt does not keep its 1.0 URL: $(cat "$work/$locale/linux/列表 1.1.ini")"
  grep -q '^PATCH3_1=https://updates.example.com/应用/1.1/big.bin.from-[0-9a-f]\{64\}.zst$' \
    "$work/$locale/linux/列表 1.1.ini" ||
    fail "big.bin has no patch from 1.0: $(cat "$work/$locale/linux/列表 1.1.ini")"
  grep -q '^PATCH3_1=https://updates.example.com/应用/1.1/files/[0-9a-f]\{64\}/big.bin.from-[0-9a-f]\{64\}.zst$' \
    "$work/$locale/linux/站点/列表 1.1.ini" ||
    fail "big.bin has no content-addressed patch: $(cat "$work/$locale/linux/站点/列表 1.1.ini")"
  cmp -s "$work/$locale/linux/列表 1.1.ini" "$work/$locale/linux/to-stdout.ini" ||
    fail "the list on standard output differs from the one in the file"
  echo "$locale: the lists, Config.ini and the messages of both tools are the same bytes"
done
