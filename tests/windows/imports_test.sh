#!/usr/bin/env bash
# The Windows stub needs nothing but Windows' own DLLs: its runtime is
# linked in, so every DLL it imports is one that every Windows has. Its
# header names the Windows version its imports need: the newest that
# brought one of them (the functions newer than Windows XP that the stub or
# its runtime may import, with the version that brought each), both as the
# subsystem version and as the OS version.
set -euo pipefail
: "${SFXSTUB:?}"
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
fail() { echo "FAIL: $*" >&2; exit 1; }
system_dlls="kernel32.dll user32.dll gdi32.dll comctl32.dll advapi32.dll shell32.dll msvcrt.dll"
headers=$("$objdump" -p "$SFXSTUB")
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
[[ -n $imports ]] || fail "no imports found in $SFXSTUB"
for dll in $imports; do
    [[ " $system_dlls " == *" $dll "* ]] || fail "$SFXSTUB imports $dll"
    echo "ok $dll"
done

declare -A brought_in=(
    [GetTickCount64]=6.0 [InitializeConditionVariable]=6.0 [SleepConditionVariableCS]=6.0
    [WakeConditionVariable]=6.0 [AcquireSRWLockExclusive]=6.0 [InitOnceExecuteOnce]=6.0
    [GetFinalPathNameByHandleW]=6.0 [GetFileInformationByHandleEx]=6.0
    [SetFileInformationByHandle]=6.0 [CreateSymbolicLinkW]=6.0 [CancelIoEx]=6.0
    [GetSystemTimePreciseAsFileTime]=6.2 [GetDpiForMonitor]=6.3 [SetProcessDpiAwareness]=6.3
    [GetDpiForWindow]=10.0 [GetDpiForSystem]=10.0 [SetThreadDpiAwarenessContext]=10.0
    [SetProcessDpiAwarenessContext]=10.0 [AdjustWindowRectExForDpi]=10.0 [GetSystemMetricsForDpi]=10.0
)
newer() { [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -1) == "$1" ]]; }
needed=5.1 because="nothing newer than Windows XP"
functions=$(sed -n '/The Import Tables/,/^The /p' <<<"$headers" | awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
for function in $functions; do
    version=${brought_in[$function]:-}
    if [[ -n $version ]] && newer "$version" "$needed"; then
        needed=$version because=$function
    fi
done
subsystem=$(awk '/^MajorSubsystemVersion/ { major = $2 } /^MinorSubsystemVersion/ { minor = $2 } END { print major "." minor }' <<<"$headers")
os=$(awk '/^MajorOSystemVersion/ { major = $2 } /^MinorOSystemVersion/ { minor = $2 } END { print major "." minor }' <<<"$headers")
[[ $subsystem == "$needed" ]] || fail "the header names subsystem $subsystem; the imports need $needed ($because)"
[[ $os == "$needed" ]] || fail "the header names OS version $os; the imports need $needed ($because)"
echo "ok the header names Windows $needed, as its imports need ($because)"
