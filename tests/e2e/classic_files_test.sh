#!/usr/bin/env bash
# Classic files (names and settings in the DOS set, an empty third string)
# extract as they always have: the same tree from one folder through each
# producer at hand, mksfx's account of the file, and what the user sees.
# The goldens hold today's outcome, so that a change in the character-set
# mode, the modes, folder entries or the names that land on one file shows.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

src="$WORK_DIR/src"
cp -r "$REPO_DIR/samples/demo" "$src"
printf 'caf\xc3\xa9 au lait\n' >"$src/docs/café.txt"  # in the DOS set
find "$src" -exec touch -d '2021-06-15 10:20:30' {} +
files=$(cd "$src" && find . -type f | LC_ALL=C sort | sed 's|^\./||')

declare -A made
(cd "$src" && printf '%s\n' $files | zip -q -X -@ "$WORK_DIR/zip.zip")
made[zip]="$WORK_DIR/zip.zip"
python3 - "$src" "$WORK_DIR/python.zip" $files <<'PY'
import os, sys, zipfile
source, output = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in sys.argv[3:]:
        archive.write(os.path.join(source, name), name)
PY
made[python]="$WORK_DIR/python.zip"
if command -v 7z >/dev/null; then
    (cd "$src" && printf '%s\n' $files >"$WORK_DIR/list" && 7z a -tzip -bso0 -bsp0 "$WORK_DIR/7z.zip" @"$WORK_DIR/list")
    made[7z]="$WORK_DIR/7z.zip"
fi
made[folder]="$src"

for producer in folder zip python 7z; do
    [[ -n ${made[$producer]:-} ]] || { echo "skip $producer: not at hand"; continue; }
    sfx="$WORK_DIR/$producer.sfx"
    make_sfx "$sfx" "${made[$producer]}"
    # The stub's size and the offsets that follow from it change with every
    # build of the stub.
    "$MKSFX" --info "$sfx" |
        grep -v -E '^(stub size|locator record offset|settings offset|header length|end record offset|header crc):' \
        >"$WORK_DIR/$producer.info"
    expect_golden "classic/$producer.info" "$WORK_DIR/$producer.info"
    # Made by mksfx, and put behind the stub as the producer made it: there
    # the name beyond ASCII, which the producers write in UTF-8, is read in
    # the DOS set, as a classic file always read it.
    for kind in made crafted; do
        [[ $kind == made || $producer != folder ]] || continue
        [[ $kind == made ]] || { craft_sfx "$WORK_DIR/$producer-crafted.sfx" "${made[$producer]}"; sfx="$WORK_DIR/$producer-crafted.sfx"; }
        dir="$WORK_DIR/$producer-$kind"
        mkdir -p "$dir"
        (cd "$dir" && run_sfx "$sfx" transcript.jsonl <<<"set 106 out
press 1")
        { transcript_summary "$dir/transcript.jsonl" text messagebox exit; tree_listing "$dir/out"; } >"$dir/outcome"
        expect_golden "classic/$kind.txt" "$dir/outcome"
    done
    echo "ok $producer"
done
