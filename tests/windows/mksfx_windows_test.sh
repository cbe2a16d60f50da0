#!/usr/bin/env bash
# mksfx --windows takes the Windows stub of the Windows build beside its own
# (build/Windows for build/Release), and what it makes unzips under wine.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${MKSFX:?}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/src"
echo "hello" >"$WORK_DIR/src/hello.txt"
"$MKSFX" --windows "$WORK_DIR/src" -o "$WORK_DIR/hello.exe" >/dev/null
# The PE headers differ in the checksum, which covers the whole file.
cmp -s -n 128 "$SFXSTUB" "$WORK_DIR/hello.exe" && cmp -s -i 1024 -n 4096 "$SFXSTUB" "$WORK_DIR/hello.exe" || {
    echo "FAIL: the self-extractor does not begin with $SFXSTUB" >&2
    exit 1
}
printf 'set 106 %s\npress 1\n' "$WORK_DIR/out" |
    SFX_SCRIPT=- SFX_TRANSCRIPT="$WORK_DIR/transcript.jsonl" wine64 "$WORK_DIR/hello.exe"
[[ $(cat "$WORK_DIR/out/hello.txt") == hello ]] || {
    echo "FAIL: hello.txt was not unzipped" >&2
    exit 1
}
# Names that Windows takes for one are refused for the Windows stub.
mkdir -p "$WORK_DIR/cases"
echo upper >"$WORK_DIR/cases/A.TXT" && echo lower >"$WORK_DIR/cases/a.txt"
rc=0
"$MKSFX" --windows "$WORK_DIR/cases" -o "$WORK_DIR/cases.exe" 2>"$WORK_DIR/stderr" || rc=$?
[[ $rc == 1 && ! -e $WORK_DIR/cases.exe ]] &&
    grep -qF '"A.TXT" and "a.txt" would be unzipped to the same file' "$WORK_DIR/stderr" || {
    echo "FAIL: A.TXT beside a.txt: exit code $rc: $(cat "$WORK_DIR/stderr")" >&2
    exit 1
}
echo "ok mksfx --windows"
