#!/usr/bin/env bash
# A self-extractor runs anywhere: the Release stub is one static executable,
# and in an empty chroot (nothing but the program and what it unzips: no
# /proc, no libraries, no terminfo) it unzips headless and through its
# command line. Needs root for chroot; the dynamic (Sanitize) stub and runs
# without root are skipped.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

if readelf -d "$SFXSTUB" | grep -q NEEDED; then
    echo "skip: the stub is linked dynamically (not a Release build)"
    exit 0
fi
file -L "$SFXSTUB" | grep -q 'statically linked' || fail "file does not call the stub statically linked"
if [[ $(id -u) != 0 ]] || ! command -v chroot >/dev/null; then
    echo "skip: chroot needs root"
    exit 0
fi

mkdir -p "$WORK_DIR/src/sub"
echo "first" >"$WORK_DIR/src/first.txt"
head -c 50000 /dev/urandom >"$WORK_DIR/src/sub/noise.bin"
touch -d @1700000000 "$WORK_DIR/src/first.txt" "$WORK_DIR/src/sub/noise.bin"
make_sfx "$WORK_DIR/a.sfx" "$WORK_DIR/src"

root="$WORK_DIR/root"
chroot=$(command -v chroot)
mkdir -p "$root"
cp "$WORK_DIR/a.sfx" "$root/a.sfx"
printf 'set 106 /headless\npress 1\n' >"$root/script"

# Headless: the transcript ends with the count and exit code 0.
code=0
env -i TZ=UTC SFX_SCRIPT=/script SFX_TRANSCRIPT=/transcript.jsonl "$chroot" "$root" /a.sfx || code=$?
expect_exit "headless in the chroot" 0 "$code" "$root/transcript.jsonl"
grep -q '"text":"2 files unzipped successfully"' "$root/transcript.jsonl" || fail "headless: no count"
expect_same_tree "$WORK_DIR/src" "$root/headless"

# The command line, from the chroot's root folder: unzip, then list and test.
code=0
env -i TZ=UTC "$chroot" "$root" /a.sfx -q -d /cli || code=$?
expect_exit "command line in the chroot" 0 "$code"
expect_same_tree "$WORK_DIR/src" "$root/cli"
for option in -l -t; do
    code=0
    env -i TZ=UTC "$chroot" "$root" /a.sfx "$option" >"$WORK_DIR/out$option" || code=$?
    expect_exit "$option in the chroot" 0 "$code"
done
grep -q 'sub/noise.bin' "$WORK_DIR/out-l" || fail "-l: no entry listed"
grep -q 'No errors detected in 2 files' "$WORK_DIR/out-t" || fail "-t: no summary"

# Nothing else appeared in the chroot.
expect_equal "chroot contents" "a.sfx cli headless script transcript.jsonl" "$(LC_ALL=C ls "$root" | xargs)"
echo "chroot: all passed"
