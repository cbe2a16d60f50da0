#!/usr/bin/env bash
# The start-up as a user meets it: the startup message before the dialog,
# the dialog with the template's controls and the proposed folder, and the
# two checks of the file (a changed header, a shortened archive), each of
# which shows its box without owner and ends before any dialog with the
# code of a damaged file (3).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src"
echo "hello, world" >"$WORK_DIR/src/hello.txt"
(cd "$WORK_DIR/src" && zip -q -X "$WORK_DIR/hello.zip" hello.txt)

# no_owned_boxes TRANSCRIPT: no message box of the start-up has an owner.
no_owned_boxes() {
    python3 - "$1" <<'PY' || fail "a start-up box has an owner: $1"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
sys.exit(any(e["event"] == "messagebox" and e["owner"] is not None for e in events))
PY
}

# A sound file with settings: the message first, then the dialog proposing
# the folder; no script actions, so the dialog is closed.
make_sfx "$WORK_DIR/sound.sfx" "$WORK_DIR/hello.zip" \
    --folder 'C:\HELLO' --run 'notes.exe' --message 'Welcome to the hello archive.'
run_sfx "$WORK_DIR/sound.sfx" "$WORK_DIR/sound.jsonl" </dev/null
no_owned_boxes "$WORK_DIR/sound.jsonl"
expect_golden startup_sound.txt <(transcript_summary "$WORK_DIR/sound.jsonl" messagebox dialog controls enddialog exit)

# One changed byte of the header: the header-corrupt box, no dialog.
cp "$WORK_DIR/sound.sfx" "$WORK_DIR/corrupt.sfx"
damage_header "$WORK_DIR/corrupt.sfx"
EXPECT_EXIT=3 run_sfx "$WORK_DIR/corrupt.sfx" "$WORK_DIR/corrupt.jsonl" </dev/null
no_owned_boxes "$WORK_DIR/corrupt.jsonl"
expect_golden startup_header_corrupt.txt <(transcript_summary "$WORK_DIR/corrupt.jsonl")

# The archive cut inside its end record: the probe fails with slot 27. With
# the probe switched off the same cut reaches the dialog.
size=$(stat -c %s "$WORK_DIR/sound.sfx")
head -c $((size - 20)) "$WORK_DIR/sound.sfx" >"$WORK_DIR/short.sfx"
chmod +x "$WORK_DIR/short.sfx"
EXPECT_EXIT=3 run_sfx "$WORK_DIR/short.sfx" "$WORK_DIR/short.jsonl" </dev/null
no_owned_boxes "$WORK_DIR/short.jsonl"
expect_golden startup_shortened.txt <(transcript_summary "$WORK_DIR/short.jsonl")

make_sfx "$WORK_DIR/unprobed.sfx" "$WORK_DIR/hello.zip" --no-probe
size=$(stat -c %s "$WORK_DIR/unprobed.sfx")
head -c $((size - 20)) "$WORK_DIR/unprobed.sfx" >"$WORK_DIR/unprobed-short.sfx"
chmod +x "$WORK_DIR/unprobed-short.sfx"
run_sfx "$WORK_DIR/unprobed-short.sfx" "$WORK_DIR/unprobed.jsonl" </dev/null
expect_equal "events without a probe" "dialog enddialog exit" \
    "$(transcript_summary "$WORK_DIR/unprobed.jsonl" messagebox dialog enddialog exit | cut -d' ' -f1 | tr -d : | xargs)"

# A sound file copied under a folder whose name, and with a name, that the
# character sets cannot carry: its own path is handed out with aliases that
# lead back to it, so it opens, shows them in its title and unzips.
mkdir -p "$WORK_DIR/Загрузки"
cp "$WORK_DIR/sound.sfx" "$WORK_DIR/Загрузки/€uro.sfx"
printf 'answer ok\ncheck 111 0\nset 106 %s\npress 1\n' "$WORK_DIR/aliased" >"$WORK_DIR/aliased.script"
run_sfx "$WORK_DIR/Загрузки/€uro.sfx" "$WORK_DIR/aliased.jsonl" <"$WORK_DIR/aliased.script"
expect_golden startup_aliased.txt <(transcript_summary "$WORK_DIR/aliased.jsonl" messagebox dialog enddialog exit)
expect_equal "aliased: the file unzipped" "hello, world" "$(cat "$WORK_DIR/aliased/hello.txt")"

# The bare stub: its record was never filled in.
EXPECT_EXIT=3 run_sfx "$SFXSTUB" "$WORK_DIR/bare.jsonl" </dev/null
expect_golden startup_header_corrupt.txt <(transcript_summary "$WORK_DIR/bare.jsonl")

echo "startup: all passed"
