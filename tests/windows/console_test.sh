#!/usr/bin/env bash
# The Windows stub's command line from a console: under wine's cmd.exe it
# prints and exits with its codes, "/?" is its help (which speaks of a
# console), and names alone (a file dropped on it, a shortcut's parameter)
# open the dialog as no arguments do. Started as Explorer starts it (no
# console, no standard handles: the helper no-console), a usage error and
# the help come in a message box.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${MKSFX:?}" "${WINDOWS_HELPERS:?}"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/src"
fail() { echo "FAIL: $*" >&2; exit 1; }
WINE_HOME="$WORK_DIR/wine" . "$here/wine_env.sh"
# The prefix (some 700 MB) goes with the test; the screenshots stay.
trap 'wine_stop; screen_stop; rm -rf "$WORK_DIR/wine"' EXIT
screen_start "$WORK_DIR"
wine_prefix_init
cd "$WORK_DIR"
echo "hello" >src/hello.txt
"$MKSFX" --windows src -o demo.exe >/dev/null

# name | command | exit code | a line the output holds
cases=(
    "list|demo.exe -l|0|        6  * hello.txt"
    "test|demo.exe -t|0|No errors detected in 1 file*"
    "unzip|demo.exe -d out -q|0|"
    "help|demo.exe /?|0|*from a console*"
    "help and a task|demo.exe /? -l|10|demo.exe: option -l cannot be combined with another task (see --help)"
    "bad use|demo.exe -x|10|demo.exe: unknown option -x (see --help)"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name command expected line <<<"$entry"
    code=0
    # wine's cmd now and then does not find a program of the current folder
    # at all, before anything of ours runs: such a run is tried once more.
    for attempt in 1 2; do
        code=0
        output=$(timeout 60 "$WINE64" cmd /c "$command" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}") || code=$?
        [[ $output == *"Can't recognize '$command'"* ]] || break
    done
    [[ $code == "$expected" ]] || fail "$name: \"$command\" exits $code, not $expected: $output"
    if [[ -n $line ]]; then
        matched=0
        while IFS= read -r printed; do
            [[ $printed == $line ]] && matched=1
        done <<<"$output"
        ((matched)) || fail "$name: \"$command\" printed no line \"$line\": $output"
    fi
    echo "ok $name"
done
[[ $(cat out/hello.txt) == hello ]] || fail "unzip: hello.txt was not unzipped"

# A dropped file: the dialog (here the scripted one), Close, exit 0.
printf 'press 2\n' | SFX_SCRIPT=- SFX_TRANSCRIPT="$WORK_DIR/dropped.jsonl" \
    wine64 demo.exe 'C:\windows\win.ini' >/dev/null 2>&1 || fail "a dropped file: exit $?"
grep -q '"event":"dialog"' dropped.jsonl || fail "a dropped file opens no dialog: $(cat dropped.jsonl)"
echo "ok a dropped file opens the dialog"

# No console: the answer in a box, the exit code as from a console.
box="Orvane Self-Extractor"
for entry in "-x|10|demo.exe: unknown option -x (see --help)" "/?|0|Usage: demo.exe *from a console*"; do
    IFS='|' read -r option expected text <<<"$entry"
    timeout 60 "$WINE64" "$WINDOWS_HELPERS/no-console.exe" demo.exe "$option" >/dev/null 2>&1 &
    program=$!
    shown=$(wine64 "$WINDOWS_HELPERS/dialog-probe.exe" box "$box" | tr -d '\r') || fail "$option: no message box"
    shown=${shown//$'\n'/ }
    [[ $shown == $text* ]] || fail "$option: the box says \"$shown\""
    wine64 "$WINDOWS_HELPERS/dialog-probe.exe" answer "$box" 1
    code=0
    wait "$program" || code=$?
    [[ $code == "$expected" ]] || fail "$option without a console exits $code, not $expected"
    echo "ok $option without a console: a message box"
done
