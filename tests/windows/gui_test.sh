#!/usr/bin/env bash
# The Windows dialog for real: a self-extractor made by mksfx runs under
# wine on an Xvfb screen, without a script, so Windows' own dialog and
# message boxes show. Two runs unzip into a folder that holds an old copy of
# one file, with the overwrite check box cleared:
#  - the helper dialog-probe reads the dialog (ids, classes, texts, check
#    states, the default button; golden/gui-controls.txt) and drives it:
#    the folder, the check box, Unzip, Yes to the overwrite question, OK to
#    the done box, Close;
#  - xdotool does the same with the keyboard and the mouse: types the folder,
#    clicks Unzip, answers with Enter, clicks Close.
# A third run clicks Close while an unzip runs: the abort question comes
# from Windows' message queue, read by the abort pump. The files are checked
# on the Linux side; the screenshots of the dialog, the overwrite question,
# the done box and the abort question stay in WORK_DIR as PNG files.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${MKSFX:?}" "${WINDOWS_HELPERS:?}"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A screen and a wine prefix of the test's own, both stopped on the way out.
WINE_HOME="$WORK_DIR/wine" . "$here/wine_env.sh"
trap 'wine_stop; screen_stop' EXIT
screen_start "$WORK_DIR"
wine_prefix_init
export E2E_TEMP='C:\TEMP'

mkdir -p "$WORK_DIR/src/sub"
echo "one" >"$WORK_DIR/src/one.txt"
echo "two" >"$WORK_DIR/src/sub/two.txt"
touch -d @1700000000 "$WORK_DIR/src/one.txt" "$WORK_DIR/src/sub/two.txt"
"$MKSFX" --stub "$SFXSTUB" "$WORK_DIR/src" -o "$WORK_DIR/demo.exe" >/dev/null
title="Orvane Self-Extractor - demo.exe"
box="Orvane Self-Extractor"
probe() {
    wine64 "$WINDOWS_HELPERS/dialog-probe.exe" "$@" | tr -d '\r'
}
shot() {
    import -window root "$WORK_DIR/$1.png"
}
# wait_box PATTERN: waits until a message box whose text matches PATTERN
# (a glob) shows, and prints its text.
wait_box() {
    local text
    for _ in $(seq 20); do
        text=$(probe box "$box")
        if [[ $text == $1 ]]; then
            printf '%s\n' "$text"
            return
        fi
        sleep 0.3
    done
    fail "no message box \"$1\", the last one said: $text"
}
# windows_path DIR: DIR as the program shows it, on wine's drive Z:.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}
# start_run NAME: an unzip-to folder with an old one.txt, the program started.
start_run() {
    mkdir -p "$WORK_DIR/$1"
    echo "old" >"$WORK_DIR/$1/one.txt"
    wine64 "$WORK_DIR/demo.exe" >"$WORK_DIR/$1.log" 2>&1 &
    program=$!
}
# finish_run NAME: the program has ended with 0 and unzipped both files.
finish_run() {
    probe gone "$title" || fail "$1: the dialog stayed open"
    wait "$program" || fail "$1: the program ended with $?"
    [[ $(cat "$WORK_DIR/$1/one.txt") == one && $(cat "$WORK_DIR/$1/sub/two.txt") == two ]] ||
        fail "$1: the files were not unzipped"
    [[ $(stat -c %Y "$WORK_DIR/$1/sub/two.txt") == 1700000000 ]] || fail "$1: the file's time was not set"
    echo "ok $1"
}

# --- driven by the helper ----------------------------------------------------
start_run probed
probe controls "$title" >"$WORK_DIR/controls.txt"
diff -u "$here/golden/gui-controls.txt" "$WORK_DIR/controls.txt" || fail "the dialog's controls differ"
shot dialog
probe set "$title" 106 "$(windows_path "$WORK_DIR/probed")"
probe click "$title" 102
probe controls "$title" | grep -q '^102 Button - ' || fail "the check box stayed checked"
probe click "$title" 1
wait_box "*one.txt*" >/dev/null
shot question
probe answer "$box" 6  # Yes
wait_box "2 files unzipped successfully" >/dev/null
shot done
probe answer "$box" 1  # OK
probe click "$title" 2  # Close
finish_run probed

# --- folders the character sets lack, in the field ---------------------------
# The field keeps the text as it was given; an existing folder is unzipped
# into by its alias, and a new one that has none is refused, never made
# under a best fit ("Omega" for "Ωmega").
start_run Загрузки
probe set "$title" 106 "$(windows_path "$WORK_DIR/Загрузки")"
probe controls "$title" | grep -qF "106 Edit - enabled visible $(windows_path "$WORK_DIR/Загрузки")" ||
    fail "the field did not keep the folder as given"
probe click "$title" 1
wait_box "2 files unzipped successfully" >/dev/null
probe answer "$box" 1  # OK
probe click "$title" 2  # Close
finish_run Загрузки
wine64 "$WORK_DIR/demo.exe" >"$WORK_DIR/omega.log" 2>&1 &
program=$!
probe set "$title" 106 "$(windows_path "$WORK_DIR/Ωmega")"
probe click "$title" 1
wait_box "Could not create *?mega*" >/dev/null
probe answer "$box" 1  # OK: the program ends
probe gone "$title" || fail "Ωmega: the dialog stayed open"
code=0
wait "$program" || code=$?
((code == 60)) || fail "Ωmega: the program ended with $code"
[[ -z $(find "$WORK_DIR" -maxdepth 1 -iname '*mega') ]] || fail "a folder was made for Ωmega: $(find "$WORK_DIR" -maxdepth 1 -iname '*mega')"
echo "ok folders the sets lack, in the field"

# --- the abort question, asked from Windows' queue ---------------------------
# A click on Close while an unzip runs (300 MB of zeros, deflated) reaches the
# abort pump; Yes ends the unzip and the program.
mkdir -p "$WORK_DIR/zeros"
head -c 300M /dev/zero >"$WORK_DIR/zeros/zeros.bin"
"$MKSFX" --stub "$SFXSTUB" "$WORK_DIR/zeros" -o "$WORK_DIR/zeros.exe" >/dev/null
rm -rf "$WORK_DIR/zeros"
wine64 "$WORK_DIR/zeros.exe" >"$WORK_DIR/abort.log" 2>&1 &
program=$!
title="Orvane Self-Extractor - zeros.exe"
probe set "$title" 106 "$(windows_path "$WORK_DIR/aborted")"
probe click-busy "$title" 1 2
wait_box "Abort unzip operation?" >/dev/null
shot abort
probe answer "$box" 6  # Yes
probe gone "$title" || fail "abort: the dialog stayed open"
code=0
wait "$program" || code=$?
((code != 0)) || fail "abort: the program ended with 0"
size=$(stat -c %s "$WORK_DIR/aborted/zeros.bin")
((size < 300 * 1024 * 1024)) || fail "abort: the unzip went on to the end"
rm -f "$WORK_DIR/zeros.exe" "$WORK_DIR/aborted/zeros.bin"
echo "ok abort (exit code $code, $size bytes written)"
title="Orvane Self-Extractor - demo.exe"

# --- keyboard and mouse ------------------------------------------------------
# click_control ID: a mouse click in the middle of the dialog's control.
click_control() {
    read -r x y _ < <(probe rect "$title" "$1")
    xdotool mousemove --sync "$x" "$y" click 1
}
# focus_window TITLE: the window of that title has the keyboard.
focus_window() {
    xdotool windowfocus --sync "$(xdotool search --sync --name "^$1\$" | head -n 1)"
}
start_run typed
probe controls "$title" >/dev/null
focus_window "$title"
click_control 106
xdotool key --delay 100 End shift+Home BackSpace
# Characters beyond ASCII and backslashes are dropped unless typed slowly.
xdotool type --delay 100 "$(windows_path "$WORK_DIR/typed")"
click_control 102
click_control 1
wait_box "*one.txt*" >/dev/null
focus_window "$box"
xdotool key --delay 100 Return  # Yes, the default button
wait_box "2 files unzipped successfully" >/dev/null
focus_window "$box"
xdotool key --delay 100 Return
probe controls "$title" >/dev/null
click_control 2
finish_run typed
