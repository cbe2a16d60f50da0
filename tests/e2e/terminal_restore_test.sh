#!/usr/bin/env bash
# The terminal around the dialog: a resize re-centres it, a terminal too
# small for it says so and comes back, Ctrl-C closes the idle dialog, and
# the terminal is restored (cooked mode, echo, main screen) after a normal
# end and after SIGTERM; a stop from outside gives the terminal back and
# takes it again (in tmux the program's group has no job control, so the
# stop itself is not carried out), and the dialog goes on.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src"
echo small >"$WORK_DIR/src/small.txt"
make_sfx "$WORK_DIR/demo.sfx" "$WORK_DIR/src" --folder out

run_and_probe() {
    tmux_start_probed "$WORK_DIR" ./demo.sfx
    tmux_wait "Unzip To Directory"
}

run_and_probe
expect_equal "centred at 100 x 30" "7 20" "$(tmux_cell "┌─ Orvane")"
tmux_cmd resize-window -x 120 -y 40
tmux_wait "$(printf '%30s')┌─ Orvane"
expect_equal "centred at 120 x 40" "12 30" "$(tmux_cell "┌─ Orvane")"
tmux_cmd resize-window -x 40 -y 12
tmux_wait "The terminal is too small"
tmux_cmd resize-window -x 100 -y 30
tmux_wait "Unzip To Directory"
expect_equal "centred again" "7 20" "$(tmux_cell "┌─ Orvane")"
tmux_keys C-c
expect_equal "exit status after Ctrl-C" 0 "$(tmux_wait_exit)"
tmux_expect_restored "$WORK_DIR"

run_and_probe
kill -TERM "$(cat "$WORK_DIR/pid.txt")"
expect_equal "exit status after SIGTERM" 143 "$(tmux_wait_exit)"
tmux_expect_restored "$WORK_DIR"

run_and_probe
kill -TSTP "$(cat "$WORK_DIR/pid.txt")"
kill -CONT "$(cat "$WORK_DIR/pid.txt")"
tmux_cmd clear-history
tmux_wait "Unzip To Directory"
tmux_keys C-c
expect_equal "exit status after a stop" 0 "$(tmux_wait_exit)"
tmux_expect_restored "$WORK_DIR"
