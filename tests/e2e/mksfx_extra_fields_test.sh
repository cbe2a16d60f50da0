#!/usr/bin/env bash
# Extra fields are rebuilt from their whole records: zipalign's zero
# padding, Android's alignment records, a stale Unicode path and bytes that
# form no record are left out, so that the Unicode path mksfx adds after the
# records is read by every tool. Bytes that are no padding are noted.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

UT=55540500035a4b6c5f            # extended timestamp
UX=75780b000104e803000004e8030000 # Unix uid/gid
STALE=7570090001000000006f6c642e # Unicode path whose CRC-32 is not the name's
# The name's bytes in the DOS set need a Unicode path record of mksfx.
NAME=$(printf 'Gr\x94\xe1e.txt')

# name|local extra|central extra|local ids kept|central ids kept|noted
cases=(
    "zipalign padding|${UT}${UX}000000|${UT}${UX}|5455 7875|5455 7875|"
    "long padding|${UT}00000000000000|${UT}|5455|5455|"
    "alignment record|${UT}35d90600040000000000|${UT}|5455|5455|"
    "record cut short|${UT}75780b000104|${UT}|5455|5455|noted"
    "stray byte|${UT}|${UT}ab|5455|5455|noted"
    "stale Unicode path|${STALE}${UT}|${UT}${STALE}|5455|5455|"
    "no extra field|||||"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name local central local_ids central_ids noted <<< "$case"
    python3 -c 'import json, sys
print(json.dumps([{"name": sys.argv[1].encode("utf-8", "surrogateescape").decode("latin-1"), "data": "hi\n",
                   "local_extra": sys.argv[2], "central_extra": sys.argv[3]}]))' \
        "$NAME" "$local" "$central" > "$W/spec.json"
    python3 "$E2E_DIR/make_zip.py" "$W/in.zip" "$W/spec.json"
    "$MKSFX" -q --stub "$FAKE_STUB" "$W/in.zip" -o "$W/out.sfx" 2> "$W/stderr" || fail "$name: mksfx: $(cat "$W/stderr")"
    if [[ -n $noted ]]; then
        grep -q 'has an extra field that ends in bytes which form no whole record: they are left out$' "$W/stderr" ||
            fail "$name: no note of the stray bytes: $(cat "$W/stderr")"
    else
        [[ ! -s $W/stderr ]] || fail "$name: mksfx says: $(cat "$W/stderr")"
    fi

    unzip -t "$W/out.sfx" > "$W/unzip.txt" 2>&1 || fail "$name: unzip -t: $(cat "$W/unzip.txt")"
    ! grep -qi 'warning\|mismatch\|bad' "$W/unzip.txt" || fail "$name: unzip -t: $(cat "$W/unzip.txt")"
    7z t "$W/out.sfx" > "$W/7z.txt" 2>&1 || fail "$name: 7z t: $(cat "$W/7z.txt")"
    ! grep -qi 'warning' "$W/7z.txt" || fail "$name: 7z t: $(cat "$W/7z.txt")"
    bsdtar -tf "$W/out.sfx" > /dev/null || fail "$name: bsdtar -tf rejects it"

    # Each field is whole records and nothing else: those kept, in their
    # order, then the Unicode path of the name as it stands.
    python3 - "$W/out.sfx" "$local_ids" "$central_ids" <<'PY' || fail "$name: extra fields as written are wrong"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
def ids(extra, name):
    found, at = [], 0
    while at < len(extra):
        assert at + 4 <= len(extra), "bytes after the last record"
        block, size = struct.unpack_from("<HH", extra, at)
        assert at + 4 + size <= len(extra), "a record runs past the field"
        if block == 0x7075:
            body = extra[at + 4:at + 4 + size]
            assert body[0] == 1 and struct.unpack_from("<I", body, 1)[0] == zlib.crc32(name), "stale Unicode path"
        found.append(f"{block:04x}")
        at += 4 + size
    return found
central = data.index(b"PK\x01\x02")
name_length, extra_length = struct.unpack_from("<HH", data, central + 28)
local_at = struct.unpack_from("<I", data, central + 42)[0]
name = data[central + 46:central + 46 + name_length]
central_ids = ids(data[central + 46 + name_length:central + 46 + name_length + extra_length], name)
local_name, local_extra = struct.unpack_from("<HH", data, local_at + 26)
local_ids = ids(data[local_at + 30 + local_name:local_at + 30 + local_name + local_extra], name)
for got, kept in ((local_ids, sys.argv[2]), (central_ids, sys.argv[3])):
    want = kept.split() + ["7075"]
    assert got == want, f"{got} != {want}"
PY
done

# An APK: zipalign pads the local field of a name beyond ASCII.
if command -v zipalign > /dev/null; then
    mkdir -p "$W/apk" && printf 'hi\n' > "$W/apk/Größe.txt"
    (cd "$W/apk" && zip -q0 "$W/n.zip" Größe.txt)
    zipalign -f 4 "$W/n.zip" "$W/n.apk"
    "$MKSFX" -q --stub "$FAKE_STUB" "$W/n.apk" -o "$W/n.sfx" 2> /dev/null
    unzip -t "$W/n.sfx" > "$W/unzip.txt" 2>&1 || fail "apk: unzip -t: $(cat "$W/unzip.txt")"
    ! grep -qi 'warning\|mismatch\|bad' "$W/unzip.txt" || fail "apk: unzip -t: $(cat "$W/unzip.txt")"
else
    echo "zipalign is not installed: the APK case is left out"
fi
echo "mksfx extra fields: ok"
