#!/usr/bin/env bash
# mksfx refuses what the self-extractor cannot carry: exit code 1, a message
# on stderr naming the cause, and no output file (nor a temporary one).
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

# Inputs. The Python-made ones come from zipfile; the rest from zip and 7z.
mkdir -p "$W/tree" && echo "some text" > "$W/tree/a.txt" && seq 1 2000 > "$W/tree/big.txt"
echo "just text" > "$W/plain.txt"
(cd "$W/tree" && zip -q ../good.zip a.txt)
(cd "$W/tree" && zip -q -P secret ../encrypted.zip a.txt)
(cd "$W/tree" && 7z a -tzip -mm=BZip2 -bso0 -bsp0 ../bzip2.zip big.txt)
python3 - "$W" <<'PY'
import sys, zipfile
w = sys.argv[1]
# A true Zip64 archive: the central header gives, through its Zip64
# field, an entry of 5 GiB (the data itself is not there; mksfx refuses
# before it would read it).
import struct, zlib
name = b"huge.bin"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, 0, 0, 0, len(name), 0) + name
zip64 = struct.pack("<HHQQ", 1, 16, 5 << 30, 5 << 30)
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                      len(name), len(zip64), 0, 0, 0, 0, 0) + name + zip64
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
open(f"{w}/zip64_true.zip", "wb").write(local + central + end)
with zipfile.ZipFile(f"{w}/lzma.zip", "w", zipfile.ZIP_LZMA) as z:
    z.writestr("l.txt", "lll")
    z.writestr("m.txt", "mmm")
with zipfile.ZipFile(f"{w}/no_twin.zip", "w") as z:
    z.writestr("café.txt", "has a DOS twin")
    z.writestr("日本.txt", "has none")
PY
# A damaged archive: the local header is not where the central directory says.
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[0:4] = b"XXXX"; open(sys.argv[2], "wb").write(b)' \
    "$W/good.zip" "$W/damaged.zip"
printf 'no record here' > "$W/no_record_stub"
cat "$FAKE_STUB" "$FAKE_STUB" > "$W/twice_stub"
cp "$W/good.zip" "$W/same.zip" && ln -f "$W/same.zip" "$W/same_link.zip"

# $1 copies of the character $2.
long() {
    local text=""
    for ((i = 0; i < $1; ++i)); do text+=$2; done
    printf '%s' "$text"
}

# name | expected text on stderr | mksfx arguments (the output is $OUT unless given)
OUT=$W/out.exe
cases=(
    "not a zip|mksfx: $W/plain.txt: not a ZIP archive (no end of central directory record)|$W/plain.txt"
    "damaged|mksfx: $W/damaged.zip: damaged ZIP archive: no local header for \"a.txt\"|$W/damaged.zip"
    "true zip64|mksfx: $W/zip64_true.zip: \"huge.bin\" is larger than 4 GiB or lies beyond it, which needs Zip64: a self-extractor holds at most 4 GiB; put the files into several smaller archives|$W/zip64_true.zip"
    "encrypted|mksfx: \"a.txt\" is encrypted|$W/encrypted.zip"
    "bzip2|mksfx: \"big.txt\" uses compression method 12 (bzip2); only stored (0) and deflated (8) entries can be unzipped|$W/bzip2.zip"
    "lzma, each entry named|mksfx: \"m.txt\" uses compression method 14 (LZMA)|$W/lzma.zip"
    "name without DOS twin|mksfx: \"日本.txt\" has a name with characters that the DOS character set lacks|$W/no_twin.zip|--charset|dos"
    "folder too long|mksfx: --folder is 261 bytes long; at most 260 fit|$W/good.zip|--folder|$(long 261 f)"
    "command too long|mksfx: --run is 100 bytes long; at most 99 fit|$W/good.zip|--run|$(long 100 r)"
    "message too long|mksfx: --message is 514 bytes long; at most 513 fit|$W/good.zip|--message|$(long 514 é)"
    "folder not in DOS set|mksfx: --folder holds characters that the DOS character set lacks: U+20AC|$W/good.zip|--folder|C:\\€|--charset|dos"
    "command not in DOS set|mksfx: --run holds characters that the DOS character set lacks: U+00FE|$W/good.zip|--run|setup þ|--charset|dos"
    "message not in Windows set|mksfx: --message holds characters that the Windows character set lacks: U+03A9 U+2603|$W/good.zip|--message|Ω ☃|--charset|dos"
    "message too long in UTF-8|mksfx: --message is 514 bytes long; at most 513 fit|$W/good.zip|--message|Ω$(long 256 é)"
    "message not UTF-8|mksfx: --message holds bytes that are not UTF-8|$W/good.zip|--message|$(printf 'a\xff')"
    "missing stub|mksfx: $W/nowhere: No such file or directory|$W/good.zip|--stub|$W/nowhere"
    "stub without record|mksfx: $W/no_record_stub: not a self-extractor stub (it holds no locator record)|$W/good.zip|--stub|$W/no_record_stub"
    "stub with two records|mksfx: $W/twice_stub: the locator record's signature occurs more than once in the stub|$W/good.zip|--stub|$W/twice_stub"
    "output is the input|mksfx: $W/same.zip: the output would overwrite the input|$W/same.zip|-o|$W/same.zip"
    "output is a link to the input|mksfx: $W/same_link.zip: the output would overwrite the input|$W/same.zip|-o|$W/same_link.zip"
)

for case in "${cases[@]}"; do
    IFS='|' read -r -a fields <<< "$case"
    name=${fields[0]} expected=${fields[1]} args=("${fields[@]:2}")
    [[ " ${args[*]} " == *" -o "* ]] || args+=(-o "$OUT")
    [[ " ${args[*]} " == *" --stub "* ]] || args+=(--stub "$FAKE_STUB")
    rm -f "$OUT"
    rc=0
    "$MKSFX" "${args[@]}" 2> "$W/stderr" || rc=$?
    [[ $rc == 1 ]] || fail "$name: exit code $rc, expected 1"
    grep -qF -- "$expected" "$W/stderr" || fail "$name: expected \"$expected\", got: $(cat "$W/stderr")"
    [[ ! -e $OUT ]] || fail "$name: an output file was left"
    ! compgen -G "$W/*.exe.*" > /dev/null || fail "$name: a temporary file was left"
done

# A write that fails half-way (past a file-size limit of 100 KiB) is refused
# like any other, and leaves neither the output nor its temporary file.
seq 1 100000 > "$W/tree/huge.txt" && head -c 300000 /dev/urandom > "$W/tree/noise.bin"
rc=0
(ulimit -f 100 && "$MKSFX" --stub "$FAKE_STUB" "$W/tree" -o "$OUT" 2> "$W/stderr") || rc=$?
[[ $rc == 1 ]] || fail "file-size limit: exit code $rc, expected 1"
grep -qF "mksfx: $OUT: cannot write: File too large" "$W/stderr" || fail "file-size limit: $(cat "$W/stderr")"
[[ ! -e $OUT ]] && ! compgen -G "$W/*.exe.*" > /dev/null || fail "file-size limit: a file was left"

# The refused outputs left the input untouched.
cmp -s "$W/good.zip" "$W/same.zip" || fail "the input was changed"

# Usage errors exit with 2.
for args in "" "$W/good.zip" "$W/good.zip $W/plain.txt -o $OUT" "--bogus $W/good.zip -o $OUT" "--info $OUT $W/good.zip"; do
    rc=0
    # shellcheck disable=SC2086
    "$MKSFX" $args 2> "$W/stderr" || rc=$?
    [[ $rc == 2 ]] || fail "usage \"$args\": exit code $rc, expected 2"
    grep -q "^mksfx: " "$W/stderr" || fail "usage \"$args\": no message"
done
echo "mksfx refusals: ok"
