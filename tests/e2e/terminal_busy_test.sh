#!/usr/bin/env bash
# The terminal UI while files are written and after: Alt with a button's
# letter (O, the archive utility's) typed behind Enter is read by the first
# run of the message pump, which dispatches it as a system key: it asks no
# abort question and never acts on the dialog, and the unzip finishes.
# Then the unzipped folder is removed behind the program's back, and a
# second Unzip (Alt+U) makes it again.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

random_stored_zip "$WORK_DIR/big.zip" "$WORK_DIR/src" 2 sub/
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big.zip" --folder out
# The archive utility leaves a mark when it runs.
printf '#!/bin/sh\ntouch "%s/utility.ran"\n' "$WORK_DIR" >"$WORK_DIR/utility"
chmod +x "$WORK_DIR/utility"
printf '[extensions]\nzip=%s\n' "$WORK_DIR/utility" >"$SFX_PROFILE"

tmux_start "$WORK_DIR" ./big.sfx
tmux_wait "Unzip To Directory"
tmux_keys Enter M-o
tmux_wait "<   OK   >"
tmux_screen | grep -qF "2 files unzipped successfully" || { tmux_screen >&2; fail "the unzip did not finish"; }
sleep 0.3
[[ ! -e $WORK_DIR/utility.ran ]] || fail "Alt+O started the archive utility during the unzip"
tmux_keys Enter
tmux_wait_gone "<   OK   >"

# Unzip, delete, unzip: the second walk finds the folder missing and makes it.
rm -rf "$WORK_DIR/out"
tmux_keys M-u
tmux_wait "<   OK   >"
tmux_screen | grep -qF "2 files unzipped successfully" || { tmux_screen >&2; fail "the second unzip failed"; }
for i in 1 2; do
    cmp "$WORK_DIR/src/big$i.dat" "$WORK_DIR/out/sub/big$i.dat" || fail "big$i.dat differs after the second unzip"
done
tmux_keys Enter Escape
expect_equal "exit status" 0 "$(tmux_wait_exit)"
