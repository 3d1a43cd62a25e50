#!/usr/bin/env bash
# Programs that ship alone: every DLL each imports is one that Windows itself has, so no
# libstdc++, libgcc, libwinpthread or libgcrypt DLL need lie beside it.
# check_imports.sh PROGRAM.exe...
set -euo pipefail
system="advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll gdiplus.dll kernel32.dll
msvcrt.dll ntdll.dll ole32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll winhttp.dll
ws2_32.dll"
status=0
for exe in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || { echo "FAIL: $exe imports nothing, or objdump cannot read it" >&2; exit 1; }
  for dll in $dlls; do
    case " $(echo $system) " in
      *" $dll "*) ;;
      *) echo "FAIL: $exe imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done
  echo "$(basename "$exe") imports:" $dlls
done
exit $status
