#!/usr/bin/env bash
# Fails unless every DLL that the given .exe files import is part of Windows itself, so that
# each runs alone: no libstdc++, libgcc, libwinpthread, libgcrypt or other DLL beside it.
set -euo pipefail
system_dlls='^(kernel32|user32|advapi32|ntdll|msvcrt|bcrypt|winhttp|ws2_32|crypt32|shell32|gdi32|comctl32|ole32)\.dll$'
status=0
for exe in "$@"; do
  while read -r dll; do
    if ! grep -qiE "$system_dlls" <<<"$dll"; then
      echo "$exe imports $dll, which Windows does not ship" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
exit $status
