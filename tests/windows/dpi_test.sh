#!/usr/bin/env bash
# The Windows dialog at 96, 144 and 192 DPI (wine's LogPixels): it grows
# with the DPI, is centred by its real size on the screen, and it and every
# control lie wholly on the screen. A screenshot at each DPI stays in
# WORK_DIR (dpi-96.png, dpi-144.png, dpi-192.png).
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${MKSFX:?}" "${WINDOWS_HELPERS:?}"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
width=1024 height=768

WINE_HOME="$WORK_DIR/wine" . "$here/wine_env.sh"
# The prefix (some 700 MB) goes with the test; the screenshots stay.
trap 'wine_stop; screen_stop; rm -rf "$WORK_DIR/wine"' EXIT
screen_start "$WORK_DIR"
wine_prefix_init
export E2E_TEMP='C:\TEMP'

mkdir -p "$WORK_DIR/src"
echo "one" >"$WORK_DIR/src/one.txt"
"$MKSFX" --stub "$SFXSTUB" "$WORK_DIR/src" -o "$WORK_DIR/demo.exe" >/dev/null
title="Orvane Self-Extractor - demo.exe"
probe() {
    wine64 "$WINDOWS_HELPERS/dialog-probe.exe" "$@" | tr -d '\r'
}

controls="1 2 101 102 104 105 106 112 113"
for dpi in 96 144 192; do
    wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
    wine64 "$WORK_DIR/demo.exe" >"$WORK_DIR/dpi-$dpi.log" 2>&1 &
    program=$!
    probe controls "$title" >/dev/null || fail "$dpi DPI: no dialog"
    read -r x y w h < <(probe rect "$title" 0)
    left=$((x - w / 2)) top=$((y - h / 2))
    echo "$dpi DPI: the dialog is ${w}x${h} at ($left,$top)"
    ((left >= 0 && top >= 0 && left + w <= width && top + h <= height)) || fail "$dpi DPI: the dialog is off the screen"
    ((${x#-} - width / 2 <= 1 && width / 2 - x <= 1 && y - height / 2 <= 1 && height / 2 - y <= 1)) ||
        fail "$dpi DPI: the dialog's middle ($x,$y) is not the screen's"
    for id in $controls; do
        read -r cx cy cw ch < <(probe rect "$title" "$id")
        ((cx - cw / 2 >= left && cy - ch / 2 >= top && cx + cw / 2 <= left + w && cy + ch / 2 <= top + h)) ||
            fail "$dpi DPI: control $id ($cx,$cy ${cw}x$ch) is not inside the dialog"
    done
    if [[ $dpi == 96 ]]; then
        base=$w
    else
        # The dialog grows with the DPI (its font does), within a tenth.
        ((w * 96 * 10 >= base * dpi * 9 && w * 96 * 10 <= base * dpi * 11)) ||
            fail "$dpi DPI: the dialog is $w wide, $base at 96 DPI"
    fi
    import -window root "$WORK_DIR/dpi-$dpi.png"
    probe click "$title" 2
    probe gone "$title" || fail "$dpi DPI: the dialog stayed open"
    wait "$program" || fail "$dpi DPI: the program ended with $?"
    echo "ok $dpi DPI"
done
