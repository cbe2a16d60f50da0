#!/usr/bin/env bash
# SIGTERM and SIGHUP during an unzip in the terminal UI end it as its abort
# does: exit code 80, the later files unwritten, the terminal restored. The
# signal comes while the overwrite question waits (it is answered Cancel),
# while the abort question that a key asked waits (answered Yes), and while
# files are written (the process stopped to send it, then let go on).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

random_stored_zip "$WORK_DIR/big.zip" "$WORK_DIR/src" 5
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big.zip" --folder out

# start_unzip [OLD]: a fresh "out" (with an old big2.dat and overwrite off
# when OLD is given), the program started and its Unzip pressed.
start_unzip() {
    rm -rf "$WORK_DIR/out"
    tmux_start_probed "$WORK_DIR" ./big.sfx
    tmux_wait "Unzip To Directory"
    if [[ -n ${1:-} ]]; then
        mkdir "$WORK_DIR/out"
        echo old >"$WORK_DIR/out/big2.dat"
        tmux_keys Tab Space
        tmux_wait "[ ] Overwrite"
    fi
    tmux_keys Enter
}

# expect_aborted WHAT: exit code 80, nothing after big2.dat written, the
# terminal restored.
expect_aborted() {
    expect_equal "$1: exit status" 80 "$(tmux_wait_exit)"
    for i in 3 4 5; do
        [[ ! -e $WORK_DIR/out/big$i.dat ]] || fail "$1: big$i.dat was written after the abort"
    done
    tmux_expect_restored "$WORK_DIR"
}

start_unzip old
tmux_wait "big2.dat already exists"
kill -TERM "$(cat "$WORK_DIR/pid.txt")"
expect_aborted "SIGTERM at the overwrite question"
expect_equal "the old file stays" old "$(cat "$WORK_DIR/out/big2.dat")"

start_unzip old
tmux_wait "big2.dat already exists"
tmux_keys y C-c
tmux_wait "Abort unzip operation?"
kill -HUP "$(cat "$WORK_DIR/pid.txt")"
expect_aborted "SIGHUP at the abort question"

start_unzip
tmux_wait "Unzipping big"
pid=$(cat "$WORK_DIR/pid.txt")
kill -STOP "$pid"
if tmux_screen | grep -qF "[busy]"; then
    kill -TERM "$pid"
    kill -CONT "$pid"
    expect_aborted "SIGTERM while files are written"
else
    kill -CONT "$pid"
    echo "skip SIGTERM while files are written: the unzip had ended"
fi
echo "terminal terminate: all passed"
