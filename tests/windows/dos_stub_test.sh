#!/usr/bin/env bash
# The Windows stub started under DOS (dosbox): its DOS program prints the
# two lines, CR LF between them and nothing after the second, and ends.
set -euo pipefail
: "${WORK_DIR:?}"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/c"
cp "$SFXSTUB" "$WORK_DIR/c/SFX.EXE"
HOME="$WORK_DIR" SDL_VIDEODRIVER=dummy timeout 120 dosbox -c "mount c $WORK_DIR/c" -c "c:" \
    -c "SFX.EXE > OUT.TXT" -c exit >/dev/null 2>&1
printf 'This is a Windows self-extracting ZIP file.  You can run it from\r\nWindows or unzip it with a utility like Orvane or PKUNZIP.' >"$WORK_DIR/expected"
cmp "$WORK_DIR/expected" "$WORK_DIR/c/OUT.TXT" || {
    echo "FAIL: the DOS program printed:" >&2
    od -c "$WORK_DIR/c/OUT.TXT" >&2
    exit 1
}
echo "ok the DOS program's two lines"
