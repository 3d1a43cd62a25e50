#!/usr/bin/env bash
# updater-publish.exe under Wine does what the Linux build of the same sources does for the
# vendor's work apart from the list: a content-addressed release with Chinese names (the same
# list and the same files/<SHA-256>/NAME tree), the signatures of two holders made with the real
# minisign and gathered into one file (the same bytes), a key that signed twice refused with the
# same words, and the next root version with the same keys and thresholds. Messages name paths
# as each system writes them, so only their words are compared.
# publish_apart.sh BUILD_DIR LINUX_TOOL
set -euo pipefail
build=$(cd "$1" && pwd)
linux_tool=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d "$build/publish-apart.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 # the ANSI code page is 936

tree=$work/tree
mkdir -p "$tree/发布 2.0" "$tree/站点"
for name in myapp.exe 使用说明.txt "read me.txt"; do
  printf '%s 2.0\r\n' "$name" >"$tree/发布 2.0/$name"
done
for holder in 甲 乙; do
  (cd "$tree" && minisign -G -p "$holder.pub" -s "$holder.key" -W >/dev/null) ||
    fail "minisign -G failed"
done
printf '[ROOT]\nVERSION=1\n' >"$tree/1.ini"
# Signed once, by each holder apart: minisign's trusted comment holds the time it signed.
printf '[INFO]\nVERSION=2.0\n' >"$tree/待签.ini"
for holder in 甲 乙; do
  (cd "$tree" && minisign -S -s "$holder.key" -m 待签.ini -x "$holder.minisig" >/dev/null) ||
    fail "minisign -S failed"
done
published=$(date -u -d '-1 hour' +%Y-%m-%dT%H:%M:%SZ)

run_linux() { "$linux_tool" "$@"; }
run_windows() { "$root/scripts/wine-run" "$build" "$build/updater-publish.exe" "$@"; }

for system in linux windows; do
  dir=$work/$system
  cp -a "$tree/." "$dir/"
  (
    cd "$dir"
    "run_$system" --version 2.0 --base-url "https://updates.example.com/应用/" \
      --published "$published" --content-addressed -o "站点/列表.ini" "发布 2.0" 2>publish.err ||
      fail "$system: $(cat publish.err)"
    "run_$system" --gather-signatures 待签.ini 待签.ini.minisig 甲.minisig 乙.minisig \
      --key 甲.pub --key 乙.pub 2>gather.err || fail "$system: $(cat gather.err)"
    got=0 && "run_$system" --gather-signatures 待签.ini twice.minisig 甲.minisig 甲.minisig \
      2>twice.err || got=$?
    [ "$got" = 1 ] || fail "$system took one key twice (exit $got)"
    mkdir 根 && cp 1.ini 根/1.ini
    "run_$system" --root-next 根 --key 甲.pub --key 乙.pub --threshold 2 --expires 365 \
      2>root.err || fail "$system: $(cat root.err)"
    sed -i '/^EXPIRES=/d' 根/2.ini # from the clock of each run
  )
done
diff -r -x "*.err" "$work/linux" "$work/windows" >"$work/diff" || fail "the trees differ: $(cat "$work/diff")"
hash=$(sha256sum <"$tree/发布 2.0/使用说明.txt" | cut -c1-64)
grep -q "^FILE3=https://updates.example.com/应用/files/$hash/使用说明.txt$" "$work/linux/站点/列表.ini" ||
  fail "the list is not content-addressed: $(cat "$work/linux/站点/列表.ini")"
cmp -s "$tree/发布 2.0/使用说明.txt" "$work/windows/站点/files/$hash/使用说明.txt" ||
  fail "updater-publish.exe did not place 使用说明.txt under its digest"
[ "$(grep -c '^untrusted comment:' "$work/windows/待签.ini.minisig")" = 2 ] ||
  fail "the gathered signature file does not hold both signatures"
grep -q 'counts once' "$work/windows/twice.err" || fail "no reason for the refusal: $(cat "$work/windows/twice.err")"
echo "updater-publish.exe places, gathers and writes the root as the Linux tool does"
