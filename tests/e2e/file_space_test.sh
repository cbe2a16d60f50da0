#!/usr/bin/env bash
# The space of an unzipped file is reserved once, up to the size its local
# header gives, so that a file which ends there is never cut back (strace
# counts the fallocate and ftruncate calls); a header whose size is too
# small or too large still gives the file its true length and bytes. On one
# thread a file under 8 KiB is written through; with threads, where writers
# complete the files, every file whose size is known is reserved.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup
if on_windows || ! command -v strace >/dev/null; then
    echo "skip: needs strace and the POSIX host"
    exit 0
fi

# calls SFX [THREADS]: unzips SFX (on THREADS threads, 1) into a fresh
# out/ under strace; prints how many fallocate and ftruncate calls it made.
calls() {
    rm -rf "$WORK_DIR/out"
    # LeakSanitizer cannot run under ptrace: a sanitizer build's leak check
    # is left out here (the other tests run it).
    strace -f -qq -e trace=fallocate,ftruncate -o "$WORK_DIR/strace.log" \
        env -u SFX_SCRIPT ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$1" -T "${2:-1}" -q --no-run -d "$WORK_DIR/out" </dev/null >/dev/null ||
        fail "$1 failed"
    echo "$(grep -c '^[0-9]* *fallocate(' "$WORK_DIR/strace.log" || true)" \
        "$(grep -c '^[0-9]* *ftruncate(' "$WORK_DIR/strace.log" || true)"
}

# Sizes around the 8 KiB from which a file is held, one over a buffer, one
# of 3 MiB; stored and deflated. Three entries of 8 KiB or more: three
# reservations, no cut.
cat >"$WORK_DIR/sizes.json" <<'JSON'
[{"name": "small.bin", "size": 3000},
 {"name": "under.bin", "size": 8191, "method": 8},
 {"name": "at.bin", "size": 8192},
 {"name": "over.bin", "size": 70001, "method": 8},
 {"name": "big.bin", "size": 3145728, "method": 8}]
JSON
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/sizes.zip" "$WORK_DIR/sizes.json"
craft_sfx "$WORK_DIR/sizes.sfx" "$WORK_DIR/sizes.zip"
# Only where the file system keeps reservations (tmpfs, ext4, XFS) is a
# file written behind at all.
case $(stat -f -c %T "$WORK_DIR") in
tmpfs | ext2/ext3 | xfs) expected="3 0" threaded="5 0" ;;
*) expected="0 0" threaded="0 0" ;;
esac
(cd "$WORK_DIR" && rm -rf peer && mkdir peer && cd peer && unzip -q ../sizes.zip)
counts=$(calls "$WORK_DIR/sizes.sfx")
[[ $counts == "$expected" ]] || fail "true sizes: fallocate, ftruncate calls: $counts, expected $expected"
expect_same_tree "$WORK_DIR/peer" "$WORK_DIR/out"
counts=$(calls "$WORK_DIR/sizes.sfx" 4)
[[ $counts == "$threaded" ]] || fail "true sizes, 4 threads: fallocate, ftruncate calls: $counts, expected $threaded"
expect_same_tree "$WORK_DIR/peer" "$WORK_DIR/out"
echo "ok true sizes"

# The same entries, their local headers saying too little, too much, or
# nothing beyond the file's first bytes: every file as it is.
python3 - "$WORK_DIR/sizes.json" "$WORK_DIR/lies.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
for i, entry in enumerate(entries):
    entry["local_size"] = [entry["size"] // 3, entry["size"] * 5 + 100000, 1][i % 3]
json.dump(entries, open(sys.argv[2], "w"))
PY
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/lies.zip" "$WORK_DIR/lies.json"
craft_sfx "$WORK_DIR/lies.sfx" "$WORK_DIR/lies.zip"
for threads in 1 4; do
    calls "$WORK_DIR/lies.sfx" "$threads" >/dev/null
    expect_same_tree "$WORK_DIR/peer" "$WORK_DIR/out"
done
echo "ok sizes that are wrong"
