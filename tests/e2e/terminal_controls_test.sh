#!/usr/bin/env bash
# The terminal UI draws the archive's texts with their control characters
# escaped, as the command line prints them: the startup message that
# would retitle the window and ring the bell, and a failed file's name
# that would erase the line above it. None of them reaches the terminal.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

cat >"$WORK_DIR/controls.json" <<'JSON'
[{"name": "hide\r\u001b[2K\u001b[1A.txt", "data": "hidden"},
 {"name": "bad\u001b]2;owned\u0007.txt", "size": 3000, "damage": 10}]
JSON
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/controls.zip" "$WORK_DIR/controls.json"
craft_sfx "$WORK_DIR/controls.sfx" "$WORK_DIR/controls.zip"
echo "text" >"$WORK_DIR/plain.txt"
(cd "$WORK_DIR" && zip -q plain.zip plain.txt)
make_sfx "$WORK_DIR/message.sfx" "$WORK_DIR/plain.zip" --folder out \
    --message $'Welcome\e]2;owned\a\r\e[2K' 2>/dev/null

# The title the pane has before and after: a window title sent by the
# program would change it.
pane_title() {
    tmux_cmd display-message -p '#{pane_title}'
}

tmux_start "$WORK_DIR" ./message.sfx
tmux_wait "Welcome"
title=$(pane_title)
tmux_expect_screen controls_message
tmux_keys Enter
tmux_wait "Unzip To Directory"
tmux_keys Escape
expect_equal "exit status" 0 "$(tmux_wait_exit)"
expect_equal "the pane's title" "$title" "$(pane_title)"

tmux_start "$WORK_DIR" ./controls.sfx
tmux_wait "Unzip To Directory"
title=$(pane_title)
tmux_keys Enter
tmux_wait "Bad CRC"
# The box names the file under the scratch folder, in its DOS form, and
# wraps that path where the scratch folder's length puts the line's end:
# the screen is read as one text, without the boxes' edges and blanks.
flat=$(tmux_screen | tr -d ' \n│')
for shown in 'Unzipping bad\x1B]2;owned\x07.txt' 'temp\bad\x1B]2;owned\x07.txt: Bad CRC'; do
    [[ $flat == *"${shown// /}"* ]] || { tmux_screen >&2; fail "not on the screen: $shown"; }
done
expect_equal "the pane's title" "$title" "$(pane_title)"
tmux_keys Enter
tmux_wait_gone "Bad CRC"
tmux_keys Escape
expect_equal "exit status" 2 "$(tmux_wait_exit)"
echo "terminal controls: all passed"
