#!/usr/bin/env bash
# The exit code says what happened, one case per outcome: the process's
# code and the transcript's exit event agree with the table.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src" "$WORK_DIR/big"
echo "one" >"$WORK_DIR/src/one.txt"
head -c 300000 /dev/urandom >"$WORK_DIR/big/big.dat"
make_sfx "$WORK_DIR/plain.sfx" "$WORK_DIR/src"
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big"
make_sfx "$WORK_DIR/run-missing.sfx" "$WORK_DIR/src" --run "no-such-program-here"
cp "$WORK_DIR/plain.sfx" "$WORK_DIR/corrupt.sfx"
damage_header "$WORK_DIR/corrupt.sfx"
echo '[{"name": "a.txt", "data": "some text", "crc": 305419896}]' >"$WORK_DIR/bad-crc.json"
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/bad-crc.zip" "$WORK_DIR/bad-crc.json"
craft_sfx "$WORK_DIR/bad-crc.sfx" "$WORK_DIR/bad-crc.zip"
# A folder that cannot be made: a file stands where it should be.
mkdir -p "$WORK_DIR/blocked"
echo "a file" >"$WORK_DIR/blocked/out"

# A full disk: a 64 KiB tmpfs (root only; skipped where it cannot be mounted).
full=""
mkdir -p "$WORK_DIR/full"
if mount -t tmpfs -o size=64k tmpfs "$WORK_DIR/full" 2>/dev/null; then
    full="$WORK_DIR/full"
    trap 'umount "$WORK_DIR/full"' EXIT
else
    echo "skip disk-full: cannot mount a tmpfs here"
fi

# name | program | unzip-to folder | more script lines (";" between) | code
cases=(
    "success|plain|$WORK_DIR/ok||0"
    "abort|big|$WORK_DIR/abort|interrupt 1 0;answer yes|80"
    "cancel|plain|$WORK_DIR/src|check 102 0;answer cancel|80"
    "bad-crc|bad-crc|$WORK_DIR/crc||2"
    "header-corrupt|corrupt|$WORK_DIR/corrupt||3"
    "unwritable-folder|plain|$WORK_DIR/blocked/out/sub||60"
    "run-after|run-missing|$WORK_DIR/run||70"
    "no-folder|plain|||10"
)
[[ -z $full ]] || cases+=("disk-full|big|$full/out||50")

for case in "${cases[@]}"; do
    IFS='|' read -r name program folder extra code <<<"$case"
    {
        [[ -z $extra ]] || tr ';' '\n' <<<"$extra"
        printf 'set 106 %s\npress 1\n' "$folder"
    } >"$WORK_DIR/$name.script"
    EXPECT_EXIT=$code run_sfx "$WORK_DIR/$program.sfx" "$WORK_DIR/$name.jsonl" <"$WORK_DIR/$name.script"
    echo "ok $name: $code"
done

# A script that cannot run as written is bad use: the line it could not
# read is told, and nothing runs (no dialog, no file).
printf 'set 106 %s\npres 1\n' "$WORK_DIR/malformed" >"$WORK_DIR/malformed.script"
EXPECT_EXIT=10 ALLOW_SCRIPT_ERRORS=1 run_sfx "$WORK_DIR/plain.sfx" "$WORK_DIR/malformed.jsonl" \
    <"$WORK_DIR/malformed.script"
expect_equal "a malformed script" \
    $'{"event":"error","text":"malformed script line: pres 1","line":2}\n{"event":"exit","code":10}' \
    "$(cat "$WORK_DIR/malformed.jsonl")"
[[ ! -e $WORK_DIR/malformed ]] || fail "a malformed script unzipped"
echo "ok malformed script: 10"

echo "exit codes: all passed"
