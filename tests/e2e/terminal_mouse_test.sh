#!/usr/bin/env bash
# The terminal UI driven by the mouse alone: the check box toggles under
# clicks, About and its OK button, Unzip into the proposed folder, OK in
# the done box, then Close. The extracted files are the folder's.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src/pictures"
echo "clicked, not typed" >"$WORK_DIR/src/readme.txt"
head -c 100000 /dev/urandom >"$WORK_DIR/src/pictures/noise.bin"
make_sfx "$WORK_DIR/mouse.sfx" "$WORK_DIR/src" --folder unpacked/mouse

tmux_start "$WORK_DIR" ./mouse.sfx
tmux_wait "Unzip To Directory"

tmux_click_text "Overwrite Files"
tmux_wait "[ ] Overwrite Files"
tmux_click_text "[ ] Overwrite" 1
tmux_wait "[X] Overwrite Files"

tmux_click_text "About"
tmux_wait "─ Orvane Self-Extractor ─"
tmux_click_text "<   OK   >" 3
tmux_wait_gone "─ Orvane Self-Extractor ─"

tmux_click_text "<   Unzip   >" 4
tmux_wait "2 files unzipped successfully │"
tmux_click_text "<   OK   >" 3
tmux_wait_gone "2 files unzipped successfully │"

tmux_click_text "Close"
expect_equal "exit status" 0 "$(tmux_wait_exit)"
diff -r "$WORK_DIR/src" "$WORK_DIR/unpacked/mouse" || fail "extracted files differ"
