#!/usr/bin/env bash
# 100,000 tiny files, more than the end record's 16-bit count holds: from a
# folder, and from the archive zip makes of it (Zip64 end records, every
# offset and size within 32 bits). The self-extractor's count wraps
# (100,000 modulo 65536); unzip -t accepts it, --info lists every entry,
# and the real stub unzips every file.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

COUNT=100000
python3 - "$W/tree" "$COUNT" <<'PY'
import os, sys
tree, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(tree, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, "f%06d.txt" % i), "w") as f:
        f.write("file %d\n" % i)
PY
(cd "$W/tree" && zip -q -r "$W/many.zip" .)
entries=$((COUNT + COUNT / 1000))  # the files and their folders

for stub in "${STUBS[@]:0:1}"; do
    for input in "$W/tree" "$W/many.zip"; do
        name=$(basename "$input")
        sfx=$W/many.exe
        "$MKSFX" --stub "$stub" "$input" -o "$sfx" || fail "$name: refused"
        unzip -tq "$sfx" > "$W/unzip.txt" 2>&1 || fail "$name: unzip -t: $(cat "$W/unzip.txt")"
        "$MKSFX" --info "$sfx" > "$W/info.txt" || fail "$name: --info reports a fault: $(head -20 "$W/info.txt")"
        grep -qx "entries: $entries" "$W/info.txt" || fail "$name: --info: $(grep '^entries' "$W/info.txt")"
        grep -qx "forward walk: ok" "$W/info.txt" || fail "$name: --info: the stub's walk fails"
        count=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
print(struct.unpack("<H", data[data.rindex(b"PK\x05\x06") + 10:][:2])[0])' "$sfx")
        [[ $count == $((entries % 65536)) ]] || fail "$name: the end record counts $count"
    done
done

# The real stub, once it is built, unzips every file.
for stub in "${STUBS[@]:1}"; do
    "$MKSFX" --stub "$stub" "$W/tree" -o "$W/real.exe"
    headless_env
    timeout 300 "$W/real.exe" -d "$W/out" -o -q > "$W/unzip.txt" 2>&1 || fail "the real stub failed: $(tail "$W/unzip.txt")"
    found=$(find "$W/out" -type f | wc -l)
    [[ $found == "$COUNT" ]] || fail "the real stub unzipped $found files"
    cmp "$W/tree/d099/f099999.txt" "$W/out/d099/f099999.txt" || fail "the last file differs"
done
echo "mksfx many entries: ok"
