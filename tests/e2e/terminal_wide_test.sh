#!/usr/bin/env bash
# A UTF-8 self-extractor whose folder, message and file name hold wide
# (CJK) characters, a combining mark and Cyrillic letters: the terminal
# UI gives each character the cells the terminal draws it in, so the
# frames' right edges, the edit field's brackets and the cursor stay where
# they belong, also when the field scrolls and when a wide character is
# replaced by narrow ones.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src"
echo "text" >"$WORK_DIR/src/日本.txt"
(cd "$WORK_DIR/src" && zip -q ../wide.zip 日本.txt)
folder="Загрузки/日本/写真"
make_sfx "$WORK_DIR/wide.sfx" "$WORK_DIR/wide.zip" --charset utf8 --folder "$folder" \
    --message "日本語のメッセージ: ようこそ。これは長い行で、ボックスの中で折り返されます。Café́" \
    2>/dev/null

# Every line of each frame on the screen ends in the column of its top
# right corner, counted in cells as the terminal draws them (two for East
# Asian wide characters, none for combining marks).
expect_frames_aligned() {
    tmux_screen | python3 -c '
import sys, unicodedata
def cells(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else
               0 if unicodedata.combining(c) else 1 for c in text)
lines = sys.stdin.read().split("\n")
frames = 0
for top, line in enumerate(lines):
    if "┌" not in line:
        continue
    frames += 1
    left = cells(line[:line.index("┌")])
    right = cells(line[:line.index("┐")])
    for row in range(top + 1, len(lines)):
        line = lines[row]
        edge = "┘" if "└" in line else "│"
        if edge not in line or cells(line[:line.rindex(edge)]) != right or \
                cells(line[:line.index("└" if edge == "┘" else "│")]) != left:
            sys.exit("frame from row %d: row %d out of line: %s" % (top, row, line))
        if edge == "┘":
            break
sys.exit(0 if frames else "no frame on the screen")' || { tmux_screen >&2; fail "a frame is out of line"; }
}

# The cursor's cell, "COL ROW".
cursor() {
    tmux_cmd display-message -p '#{cursor_x} #{cursor_y}'
}

# expect_cursor LABEL "COL ROW": the keys sent before take effect when the
# program has read them, so the cursor is watched until it gets there.
expect_cursor() {
    local tries
    for ((tries = 0; tries < TMUX_WAIT_SECONDS * 20; ++tries)); do
        [[ $(cursor) == "$2" ]] && return 0
        sleep 0.05
    done
    expect_equal "$1" "$2" "$(cursor)"
}

tmux_start "$WORK_DIR" ./wide.sfx
tmux_wait "ようこそ"
expect_frames_aligned
tmux_expect_screen wide_message
tmux_keys Enter
tmux_wait "Unzip To Directory"
expect_frames_aligned
tmux_expect_screen wide_dialog

# The field's text starts a cell after "[": 8 Cyrillic letters, 3 slashes
# and 4 ideographs take 8 + 2 + 8 = 18 cells; the caret stands after them.
read -r row col < <(tmux_cell "[Загрузки")
expect_cursor "caret at the end" "$((col + 1 + 18)) $row"
tmux_keys Left Left
expect_cursor "caret before 写" "$((col + 1 + 14)) $row"

# Enough ideographs to scroll the field; the caret stays inside it and the
# frame in line.
tmux_keys End
tmux_type "一二三四五六七八九十一二三"
tmux_wait "十一二三"
expect_frames_aligned
read -r ccol crow < <(cursor)
right=$(tmux_cmd capture-pane -p | sed -n "$((row + 1))p" | python3 -c '
import sys, unicodedata
line = sys.stdin.read()
print(sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line[:line.index("]")]))')
((crow == row && ccol > col && ccol < right)) || fail "caret at $ccol $crow outside the field [$col, $right]"
tmux_expect_screen wide_scrolled

# A wide character turned into narrow ones, and back: Backspace takes
# whole characters.
tmux_keys BSpace BSpace BSpace
tmux_type "abc"
tmux_wait "十abc"
expect_frames_aligned
tmux_keys BSpace BSpace BSpace
tmux_type "日本"
tmux_wait "十日本"
expect_frames_aligned
tmux_keys Home
tmux_wait "[Загрузки"
expect_frames_aligned
expect_cursor "caret at the start" "$((col + 1)) $row"
tmux_keys Escape
expect_equal "exit status" 0 "$(tmux_wait_exit)"
echo "terminal wide: all passed"
