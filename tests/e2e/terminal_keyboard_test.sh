#!/usr/bin/env bash
# The terminal UI driven by the keyboard alone: the dialog as it opens,
# Help and About, a folder typed with the editing keys, the unzip and its
# done box, then the overwrite question answered Yes and Cancel, which ends
# the program.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src/sub/deeper"
echo "hello from the terminal test" >"$WORK_DIR/src/hello.txt"
seq 1 5000 >"$WORK_DIR/src/sub/numbers.txt"
printf 'caf\xc3\xa9 notes\n' >"$WORK_DIR/src/sub/deeper/notes.txt"
make_sfx "$WORK_DIR/demo.sfx" "$WORK_DIR/src" --folder out

tmux_start "$WORK_DIR" ./demo.sfx
tmux_wait "Unzip To Directory"
tmux_expect_screen dialog_open

# Alt+H and Alt+A: the focus is in the folder field, where letters type.
# Each mnemonic moves the focus to its button.
tmux_keys M-h
tmux_wait "You can also unzip"
tmux_expect_screen help
tmux_keys Enter
tmux_wait_gone "You can also unzip"
tmux_keys M-a
tmux_wait "─ Orvane Self-Extractor ─"
tmux_expect_screen about
tmux_keys Escape
tmux_wait_gone "─ Orvane Self-Extractor ─"

# Alt+D, the label's mnemonic, leads to the field, which holds "out":
# replace it, then mend a typing error in the middle.
tmux_keys M-d End BSpace BSpace BSpace
tmux_type "unpacked/kXeys"
tmux_keys Home Right Right Right Right Right Right Right Right Right Right DC End
tmux_wait "[unpacked/keys "
tmux_expect_screen typed

tmux_keys Enter
tmux_wait "3 files unzipped successfully │"
tmux_expect_screen done
tmux_keys Enter
tmux_wait_gone "3 files unzipped successfully │"
diff -r "$WORK_DIR/src" "$WORK_DIR/unpacked/keys" || fail "extracted files differ"

# Overwrite off (Tab to the check box, Space), then the Unzip mnemonic: the
# first existing file is replaced, Cancel at the second ends the program.
# Keys typed ahead would go to the abort question of the unzip in between:
# each answer waits for its question.
tmux_keys Tab Space
tmux_wait "[ ] Overwrite"
tmux_keys u
tmux_wait "Overwrite file?"
tmux_expect_screen overwrite
first=$(tmux_screen | grep -F "Overwrite file?")
tmux_keys y
tmux_wait_new_line "Overwrite file?" "$first"
tmux_keys Escape
expect_equal "exit status" 80 "$(tmux_wait_exit)"
