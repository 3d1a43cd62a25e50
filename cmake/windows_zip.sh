#!/usr/bin/env bash
# Packs what a vendor ships on Windows: windows_zip.sh ZIP EXE PUBLISH_EXE LICENSE TEXT. The
# programs go in as built (a release build has no symbols), the texts with CRLF line ends for
# Notepad, and no owner or permissions of this machine.
set -euo pipefail
zip=$1 exe=$2 publish=$3 licence=$4 text=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/updater.exe"
cp "$publish" "$stage/updater-publish.exe"
sed 's/\r*$/\r/' "$licence" >"$stage/LICENSE-NotoSansCJK.txt"
sed 's/\r*$/\r/' "$text" >"$stage/HOW-TO-SHIP.txt"
rm -f "$zip.new"
(cd "$stage" && zip -q -X -9 "$zip.new" updater.exe updater-publish.exe HOW-TO-SHIP.txt \
  LICENSE-NotoSansCJK.txt)
mv "$zip.new" "$zip"
