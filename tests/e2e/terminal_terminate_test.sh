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

# expect_aborted WHAT [LAST]: exit code 80, nothing after file LAST (2 by
# default) written, the terminal restored.
expect_aborted() {
    expect_equal "$1: exit status" 80 "$(tmux_wait_exit)"
    for ((i = ${2:-2} + 1; i <= 5; ++i)); do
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

# The process is stopped while it unzips (the screen it drew last says so,
# once the terminal has taken all of it) and signalled; the file named on
# the screen, or the next one (its name is painted at the next run of the
# pump), is the last one that may exist.
start_unzip
pid=$(cat "$WORK_DIR/pid.txt")
for ((tries = 0; tries < 300; ++tries)); do
    screen=$(tmux_screen)
    [[ $screen == *"Unzipping big"* || $screen == *"unzipped successfully"* ]] && break
    sleep 0.05
done
kill -STOP "$pid"
sleep 0.3
screen=$(tmux_screen)
if [[ $screen =~ Unzipping\ big([1-5])\.dat && $screen != *"unzipped successfully"* ]]; then
    kill -TERM "$pid"
    kill -CONT "$pid"
    expect_aborted "SIGTERM while files are written" $((BASH_REMATCH[1] + 1))
else
    kill -CONT "$pid"
    echo "skip SIGTERM while files are written: the unzip had ended"
fi
echo "terminal terminate: all passed"
