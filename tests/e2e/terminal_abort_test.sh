#!/usr/bin/env bash
# The abort question during a large unzip (50 MB of random data, stored, in
# five files): Ctrl-C typed behind Enter asks it during the first file and No
# lets the unzip go on; a click on the title bar asks it again during the
# second file and Yes ends the unzip and the program, leaving that file
# partly written and the later ones unwritten.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

random_stored_zip "$WORK_DIR/big.zip" "$WORK_DIR/src" 5
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big.zip" --folder out
# An old big2.dat and overwrite off: the overwrite question marks the moment
# the first file is done.
mkdir "$WORK_DIR/out"
echo old >"$WORK_DIR/out/big2.dat"

tmux_start "$WORK_DIR" ./big.sfx
tmux_wait "Unzip To Directory"
tmux_keys Tab Space
tmux_wait "[ ] Overwrite"

# Enter on the check box presses the default button; the Ctrl-C behind it
# is read by the first run of the message pump, and while an unzip runs it
# is a key press like any other.
tmux_keys Enter C-c
tmux_wait "Abort unzip operation?"
tmux_expect_screen abort_question
tmux_keys n
tmux_wait "big2.dat already exists"

# Yes ("y") to the overwrite question, and the click sent with it reaches
# the pump while big2.dat is being written.
read -r row col < <(tmux_cell "Orvane Self-Extractor - big.sfx")
# shellcheck disable=SC2046
tmux_cmd send-keys -H 79 $(tmux_click_bytes "$row" "$col")
tmux_wait "Abort unzip operation?"
tmux_expect_screen abort_again
tmux_keys y
expect_equal "exit status" 80 "$(tmux_wait_exit)"

cmp "$WORK_DIR/src/big1.dat" "$WORK_DIR/out/big1.dat" || fail "big1.dat is not complete"
size=$(stat -c %s "$WORK_DIR/out/big2.dat")
((size > 0 && size < 10 << 20)) || fail "big2.dat should be partly written, is $size bytes"
for i in 3 4 5; do
    [[ ! -e $WORK_DIR/out/big$i.dat ]] || fail "big$i.dat was written after the abort"
done
