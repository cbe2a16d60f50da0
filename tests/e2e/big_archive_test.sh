#!/usr/bin/env bash
# A self-extractor beyond 2 GiB: the end record, the entry after the first
# 2 GiB and the data themselves lie past the largest signed 32-bit offset.
# The archive is a sparse file (its big entry is a hole of zeros), so it
# costs little disk; the unzip writes the zeros out, and the output is
# deleted at once.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

dir="$WORK_DIR/big"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
size=$(((2 << 30) + (300 << 20)))  # 2.3 GiB
crc=$(python3 -c '
import sys, zlib
size, crc, piece = int(sys.argv[1]), 0, bytes(64 << 20)
while size > 0:
    crc = zlib.crc32(piece[:min(size, len(piece))], crc)
    size -= len(piece)
print(crc)' "$size")
cat >"$dir/entries.json" <<JSON
[{"name": "zeros.bin", "hole": $size, "crc": $crc}, {"name": "after.txt", "data": "found"}]
JSON
python3 "$E2E_DIR/make_zip.py" "$dir/archive.zip" "$dir/entries.json"
craft_sfx "$dir/big.sfx" "$dir/archive.zip"
rm -f "$dir/archive.zip"

# -t reads and checks every byte, writing nothing.
code=0
(cd "$dir" && timeout 300 "${SFX_RUN[@]}" ./big.sfx -t) >"$dir/test.out" 2>&1 || code=$?
expect_exit "-t" 0 "$code"
expect_equal "-t" "$(printf '    testing: zeros.bin\n    testing: after.txt\nNo errors detected in 2 files.')" \
    "$(cat "$dir/test.out")"

# The unzip writes both files: into memory (/dev/shm) where it has room,
# else beside the archive; where neither has room it is passed over.
free_bytes() {
    df -B1 --output=avail "$1" 2>/dev/null | tail -n 1
}
out=
for place in /dev/shm "$dir"; do
    if [[ -d $place && -w $place ]] && (( $(free_bytes "$place" || echo 0) > size + (512 << 20) )); then
        out=$(mktemp -d "$place/big-out.XXXXXX")
        break
    fi
done
if [[ -z $out ]]; then
    echo "skip the unzip: no room for 2.3 GiB"
    exit 0
fi
trap 'rm -rf "$dir" "$out"' EXIT
(cd "$dir" && printf 'set 106 %s\npress 1\n' "$out" | RUN_AS="timeout 300" run_sfx ./big.sfx transcript.jsonl)
expect_equal "unzip" "2 files unzipped successfully" "$(last_box_text "$dir/transcript.jsonl")"
expect_equal "zeros.bin" "$size" "$(stat -c %s "$out/zeros.bin")"
expect_equal "after.txt" "found" "$(cat "$out/after.txt")"
echo "ok big archive"
