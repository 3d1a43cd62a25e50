#!/usr/bin/env bash
# The zip a vendor gets: exactly the program, the publishing tool, how to ship them and the
# font's licence; the programs as built, texts with CRLF; the publishing the text shows; and
# the signing its text shows works: a copy signed with a test code-signing certificate
# verifies against that authority, still runs under Wine, and fails to verify once a byte of
# it changes.
# check_windows_zip.sh BUILD_DIR ZIP VERSION
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
zip=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "HOW-TO-SHIP.txt LICENSE-NotoSansCJK.txt updater-publish.exe updater.exe " ] ||
  fail "the zip holds: $names"
unzip -q "$zip" -d "$work/unpacked"
cmp -s "$build/updater.exe" "$work/unpacked/updater.exe" || fail "updater.exe is not the program built"
cmp -s "$build/updater-publish.exe" "$work/unpacked/updater-publish.exe" ||
  fail "updater-publish.exe is not the tool built"
for text in HOW-TO-SHIP.txt LICENSE-NotoSansCJK.txt; do
  [ -s "$work/unpacked/$text" ] || fail "$text is empty"
  ! grep -qv $'\r$' "$work/unpacked/$text" || fail "$text has a line without CRLF"
done
grep -q "osslsigncode sign" "$work/unpacked/HOW-TO-SHIP.txt" || fail "HOW-TO-SHIP.txt does not show the signing"
# The publishing: a key, the list, its signature, and the upload's order.
for step in "minisign -G -p myapp.pub -s myapp.key" "updater-publish.exe --version" \
  "minisign -S -s myapp.key -m list-1.1.ini" "Upload the files first and the list last"; do
  grep -qF "$step" "$work/unpacked/HOW-TO-SHIP.txt" || fail "HOW-TO-SHIP.txt does not show: $step"
done
help=$("$root/scripts/wine-run" "$build" "$work/unpacked/updater-publish.exe" --help) ||
  fail "the zipped updater-publish.exe --help failed"
echo "$help" | grep -q "^Usage: updater-publish --version V --base-url URL" ||
  fail "the zipped updater-publish.exe printed: $help"

# A test authority and a code-signing certificate it issued, as a vendor would have.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Test Code Signing CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout vendor.key -out vendor.csr -subj "/CN=Test Vendor" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >vendor.ext
openssl x509 -req -in vendor.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out vendor.pem -days 2 \
  -extfile vendor.ext 2>/dev/null

# The text's command, without the time-stamp server (none is reachable from here).
osslsigncode sign -certs vendor.pem -key vendor.key -h sha256 -n "MyApp updater" \
  -i https://www.example.com/ -in unpacked/updater.exe -out signed.exe >sign.out 2>&1 ||
  fail "signing failed: $(cat sign.out)"
osslsigncode verify -CAfile ca.pem -in signed.exe >verify.out 2>&1 ||
  fail "the signed copy does not verify: $(cat verify.out)"

out=$("$root/scripts/wine-run" "$build" "$work/signed.exe" --version) || fail "the signed copy does not run"
[ "$(echo "$out" | tr -d '\r')" = "updater $version" ] || fail "the signed copy said: $out"

# One byte changed in the middle of the program.
cp signed.exe tampered.exe
size=$(stat -c %s tampered.exe)
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
! osslsigncode verify -CAfile ca.pem -in tampered.exe >tampered.out 2>&1 ||
  fail "a changed copy still verifies"
echo "zip: $names; the tool runs; signed copy verifies and runs; a changed one does not verify"
