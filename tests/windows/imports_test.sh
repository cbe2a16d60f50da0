#!/usr/bin/env bash
# The Windows stub needs nothing but Windows' own DLLs: its runtime is
# linked in, so every DLL it imports is one that every Windows has.
set -euo pipefail
system_dlls="kernel32.dll user32.dll gdi32.dll comctl32.dll advapi32.dll shell32.dll msvcrt.dll"
imports=$(x86_64-w64-mingw32-objdump -p "$SFXSTUB" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[[ -n $imports ]] || { echo "FAIL: no imports found in $SFXSTUB" >&2; exit 1; }
for dll in $imports; do
    [[ " $system_dlls " == *" $dll "* ]] || { echo "FAIL: $SFXSTUB imports $dll" >&2; exit 1; }
    echo "ok $dll"
done
