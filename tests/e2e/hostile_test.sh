#!/usr/bin/env bash
# The hostile corpus end to end (hostile_cases.py): every case is unzipped
# into the folder "out" of its own folder, within its time bound. Its golden
# file holds the message boxes, how the dialog ended, the exit code, the tree
# under "out", and anything the run left elsewhere in the case's folder
# (nothing, always).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/sfx"
python3 "$E2E_DIR/hostile_cases.py" sfx "$SFXSTUB" "$WORK_DIR/sfx"

outcome() {
    transcript_summary "$1/transcript.jsonl" messagebox enddialog exit
    if [[ -d $1/out ]]; then
        tree_listing "$1/out"
    else
        echo "(no unzip-to folder)"
    fi
    (cd "$1" && find . -mindepth 1 -not -path './out' -not -path './out/*' -not -name script \
        -not -name transcript.jsonl -printf 'outside: %P\n')
}

while read -r name seconds; do
    dir="$WORK_DIR/$name"
    mkdir -p "$dir"
    printf 'set 106 out\npress 1\n' >"$dir/script"
    (cd "$dir" && EXPECT_EXIT="*" RUN_AS="timeout $seconds" run_sfx "$WORK_DIR/sfx/$name.sfx" \
        "$dir/transcript.jsonl" <"$dir/script")
    expect_golden "hostile/$name" <(outcome "$dir")
    echo "ok $name"
done < <(python3 "$E2E_DIR/hostile_cases.py" list)
