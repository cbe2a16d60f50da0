#!/usr/bin/env bash
# What mksfx writes reads well in other ZIP tools: names converted to the
# DOS set show as they came (made on MS-DOS, with a Unicode path block), an
# empty folder or archive is an empty archive to unzip, a file that does not
# shrink is stored, Zip64 fields whose values fit are dropped. And the
# command line's -h, -V and --info on a plain ZIP archive.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

TREE=$W/tree
mkdir -p "$TREE/docs"
printf 'café\n' > "$TREE/café.txt"
seq 1 3000 > "$TREE/docs/numbers.txt"
head -c 20000 /dev/urandom > "$TREE/noise.bin"
python3 - "$W" <<'PY'
import sys, zipfile
w = sys.argv[1]
with zipfile.ZipFile(f"{w}/utf8.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("café.txt", (2021, 6, 15, 10, 20, 30)), "flagged as UTF-8", zipfile.ZIP_DEFLATED)
with zipfile.ZipFile(f"{w}/zip64_field.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("a.txt", "w", force_zip64=True) as f:
        f.write(b"x" * 100)
zipfile.ZipFile(f"{w}/empty.zip", "w").close()
PY
(cd "$TREE" && zip -q -fz "$W/zip64_end.zip" docs/numbers.txt)
(cd "$TREE" && zip -q - docs/numbers.txt < /dev/null | cat > "$W/zip64_pipe.zip")
(cd "$TREE" && zip -q - - < docs/numbers.txt > "$W/zip64_stdin.zip")
mkdir -p "$W/empty_folder"

# The names in other tools: each lists café.txt.
for input in "$TREE" "$W/utf8.zip"; do
    "$MKSFX" --stub "$FAKE_STUB" "$input" -o "$W/names.exe"
    unzip -l "$W/names.exe" > "$W/unzip.txt"
    grep -q ' café\.txt$' "$W/unzip.txt" || fail "$input: unzip -l: $(cat "$W/unzip.txt")"
    7z l "$W/names.exe" > "$W/7z.txt"
    grep -q ' café\.txt$' "$W/7z.txt" || fail "$input: 7z l: $(cat "$W/7z.txt")"
    bsdtar -tf "$W/names.exe" > "$W/bsdtar.txt"
    grep -qx 'café\.txt' "$W/bsdtar.txt" || fail "$input: bsdtar -tf: $(cat "$W/bsdtar.txt")"
done

# An empty folder and an empty archive: unzip and bsdtar find an empty
# archive (the stub's real offset would make unzip call it corrupt).
for input in "$W/empty_folder" "$W/empty.zip"; do
    "$MKSFX" --stub "$FAKE_STUB" "$input" -o "$W/empty.exe"
    rc=0
    unzip -t "$W/empty.exe" > "$W/unzip.txt" 2>&1 || rc=$?
    [[ $rc -le 1 ]] && grep -q 'zipfile is empty' "$W/unzip.txt" || fail "$input: unzip -t: $(cat "$W/unzip.txt")"
    [[ -z $(bsdtar -tf "$W/empty.exe") ]] || fail "$input: bsdtar lists entries"
    "$MKSFX" --info "$W/empty.exe" > "$W/empty.txt"
    grep -qx 'entries: 0' "$W/empty.txt" || fail "$input: --info lists entries"
done

# Random bytes do not shrink: stored; text shrinks: deflated.
"$MKSFX" --stub "$FAKE_STUB" "$TREE" -o "$W/tree.exe"
"$MKSFX" --info "$W/tree.exe" > "$W/tree.txt"
grep -qE '^  stored +20000 +20000 .* noise\.bin$' "$W/tree.txt" || fail "noise.bin is not stored: $(cat "$W/tree.txt")"
grep -qE '^  deflated .* docs/numbers\.txt$' "$W/tree.txt" || fail "numbers.txt is not deflated: $(cat "$W/tree.txt")"
unzip -tq "$W/tree.exe" > /dev/null || fail "unzip -t rejects the tree's self-extractor"

# Zip64 fields whose values fit in 32 bits: accepted and dropped.
for input in zip64_field zip64_end zip64_pipe zip64_stdin; do
    "$MKSFX" --stub "$FAKE_STUB" "$W/$input.zip" -o "$W/$input.exe" || fail "$input: refused"
    unzip -tq "$W/$input.exe" > /dev/null || fail "$input: unzip -t rejects the self-extractor"
    python3 - "$W/$input.exe" <<'PY' || fail "$input: a Zip64 field is left"
import struct, sys, zipfile
data = open(sys.argv[1], "rb").read()
assert b"PK\x06\x06" not in data and b"PK\x06\x07" not in data, "a Zip64 end record"
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        extra = info.extra
        while len(extra) >= 4:
            block, size = struct.unpack("<HH", extra[:4])
            assert block != 1, info.filename
            extra = extra[4 + size:]
PY
done

# The command line: -h and -V as --help and --version; --info on a plain
# ZIP archive.
"$MKSFX" -h > "$W/help.txt"
grep -q '^Exit codes:' "$W/help.txt" || fail "-h shows no exit codes"
[[ $("$MKSFX" -V) == $("$MKSFX" --version) ]] || fail "-V is not --version"
rc=0
"$MKSFX" --info "$W/utf8.zip" > "$W/plain.txt" || rc=$?
[[ $rc == 1 ]] || fail "--info on a plain zip: exit code $rc"
diff -u - "$W/plain.txt" <<'INFO' || fail "--info on a plain zip"
not a self-extractor (it holds no locator record)
entries: 1
  method   compressed       size crc-32   date       time     name
  deflated         18         16 ca88ccd4 2021-06-15 10:20:30 café.txt
INFO
echo "mksfx interop: ok"
