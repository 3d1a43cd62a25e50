#!/usr/bin/env bash
# Makes a key pair and signatures with the host's minisign, for the Windows tests to check:
# make_minisign_fixtures.sh DIR. Both kinds of signature: prehashed ("ED", the default) and
# pure ("Ed", -l), and a list with Chinese text in it. The signer key (signer.sec, without a
# password) stays for the loopback server, which signs the lists of whole runs as they are
# asked for.
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
minisign -G -W -p key.pub -s key.sec >/dev/null
minisign -G -W -p other.pub -s other.sec >/dev/null
minisign -G -W -p signer.pub -s signer.sec >/dev/null
printf '[INFO]\r\nVERSION=1.0.4\r\n[UPDATEFILE]\r\nFILE1=https://example.com/自动升级.exe\r\n' >list.ini
cp list.ini pure.ini
minisign -S -s key.sec -m list.ini -t 'release 1.0.4' >/dev/null
minisign -S -l -s key.sec -m pure.ini -t 'release 1.0.4, pure' >/dev/null
rm key.sec other.sec
