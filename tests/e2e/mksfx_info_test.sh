#!/usr/bin/env bash
# A folder goes in with settings in non-ASCII characters; --info shows them
# and the entries as they went in (golden output), after the round trip
# through the DOS and Windows character sets. Then --info on damaged and
# unprobed self-extractors, the output file's mode, and an unzip by the real
# stub once it is built.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

TREE=$W/tree
mkdir -p "$TREE/sub" "$TREE/empty"
echo "hello" > "$TREE/a.txt"
printf 'café\n' > "$TREE/sub/café.txt"
seq 1 500 > "$TREE/sub/numbers.txt"
find "$TREE" -exec touch -d '2021-06-15 10:20:30' {} +

# The header fields that depend on the compressor's output and the CRC are
# left out, and so is the column of compressed sizes.
stable_info() {
    grep -vE '^(header length|end record offset|header crc):' "$1" |
        sed -E 's/^(  [a-z0-9-]+ +)[0-9]+ +/\1/'
}

sfx=$W/folder.exe
"$MKSFX" --stub "$FAKE_STUB" "$TREE" -o "$sfx" \
    --folder 'C:\Programme\Übung' --run 'setup.exe /q' --message $'Grüße – “Welt” €\nzweite Zeile'
"$MKSFX" --info "$sfx" > "$W/info.txt" || fail "--info reports a fault: $(cat "$W/info.txt")"
stable_info "$W/info.txt" | diff -u "$E2E_DIR/mksfx/info_folder.txt" - || fail "--info differs from the golden output"
header_length=$(sed -n 's/^header length: //p' "$W/info.txt")
settings_offset=$(sed -n 's/^settings offset: //p' "$W/info.txt")
(( header_length > 65535 )) || fail "the stand-in stub should make a header above 64 KiB"
unzip -tq "$sfx" > /dev/null || fail "unzip -t rejects the folder's self-extractor"

# Without settings and without the probe.
"$MKSFX" --stub "$FAKE_STUB" "$TREE" -o "$W/plain.exe" --no-probe
"$MKSFX" --info "$W/plain.exe" > "$W/plain.txt" || fail "--info reports a fault: $(cat "$W/plain.txt")"
for line in "settings offset: 0" "end record offset: 0" "end record probe: off" "folder: " "command: " "message: "; do
    grep -qxF "$line" "$W/plain.txt" || fail "plain: --info lacks \"$line\""
done

# Damage: name | how (a Python statement over the bytes b, with the settings
# offset in s) | what --info must say | its exit code
damage=(
    "image byte|b[3] ^= 1|header check: fails (the header's CRC-32 is|1"
    "stored CRC|b[b.index(b'qxv\\x01sfx\\x02') + 8] ^= 1|header check: fails (the header's CRC-32 is|1"
    "settings byte|b[s + 5] ^= 0x40|header check: fails|1"
    "cut inside the end record's signature|del b[-20:]|end record probe: fails|1"
    "cut inside the header|del b[1000:]|header check: fails (the file is shorter than its header)|1"
    "archive data|b[b.index(b'PK\\x03\\x04', 70000) + 40] ^= 1|header check: ok|0"
)
for case in "${damage[@]}"; do
    IFS='|' read -r name how expected code <<< "$case"
    python3 -c "import sys; b = bytearray(open(sys.argv[1], 'rb').read()); s = int(sys.argv[3]); $how
open(sys.argv[2], 'wb').write(b)" "$sfx" "$W/damaged.exe" "$settings_offset"
    rc=0
    "$MKSFX" --info "$W/damaged.exe" > "$W/damaged.txt" 2>&1 || rc=$?
    [[ $rc == "$code" ]] || fail "$name: --info exit code $rc, expected $code"
    grep -qF "$expected" "$W/damaged.txt" || fail "$name: --info lacks \"$expected\": $(cat "$W/damaged.txt")"
done

# The output is executable, as far as the umask lets it be.
for mask in 022 077; do
    (umask $mask && "$MKSFX" --stub "$FAKE_STUB" "$TREE" -o "$W/mode.exe")
    mode=$(stat -c %a "$W/mode.exe")
    [[ $mode == $(printf '%o' $((0755 & ~0$mask))) ]] || fail "umask $mask: mode $mode"
    rm "$W/mode.exe"
done

# The real stub, once it is built, unzips the folder's files to the folder
# of the settings, names and folder back from the DOS set.
for stub in "${STUBS[@]:1}"; do
    target=$W/unzipped_Übung
    "$MKSFX" --stub "$stub" "$TREE" -o "$W/real.exe" --folder "$target"
    "$MKSFX" --info "$W/real.exe" > "$W/real.txt" || fail "real stub: --info reports a fault: $(cat "$W/real.txt")"
    headless_env
    echo "press 1" | SFX_SCRIPT=- SFX_TRANSCRIPT="$W/real.jsonl" timeout 120 "$W/real.exe" || fail "real stub failed"
    cmp "$TREE/sub/café.txt" "$target/sub/café.txt" || fail "real stub: sub/café.txt not unzipped"
    cmp "$TREE/sub/numbers.txt" "$target/sub/numbers.txt" || fail "real stub: sub/numbers.txt not unzipped"
done
# A name without the UTF-8 flag whose Unicode path extra block (7075h)
# gives it in UTF-8 goes in under its DOS-set form; a block whose CRC-32 no
# longer matches the name is ignored.
python3 - "$W/unicode-path.zip" <<'PY'
import struct, sys, zipfile, zlib
def unicode_path(raw, utf8):
    data = b"\x01" + struct.pack("<I", zlib.crc32(raw)) + utf8
    return struct.pack("<HH", 0x7075, len(data)) + data
# zipfile flags every non-ASCII name as UTF-8, so the entry is written under
# a placeholder of the same length whose bytes are then replaced.
raw = b"caf\xc3\xa9.txt"
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, block in (("cafXY.txt", unicode_path(raw, "café.txt".encode())),
                        ("old.txt", unicode_path(b"stale", b"new.txt"))):
        info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 30))
        info.extra = block
        z.writestr(info, "data")
archive = open(sys.argv[1], "rb").read().replace(b"cafXY.txt", raw)
open(sys.argv[1], "wb").write(archive)
PY
"$MKSFX" --stub "$FAKE_STUB" "$W/unicode-path.zip" -o "$W/unicode-path.exe"
"$MKSFX" --info "$W/unicode-path.exe" > "$W/unicode-path.txt" || fail "unicode path: --info reports a fault"
grep -q ' café\.txt$' "$W/unicode-path.txt" || fail "unicode path: café.txt not listed: $(cat "$W/unicode-path.txt")"
grep -q ' old\.txt$' "$W/unicode-path.txt" || fail "unicode path: a stale block was used: $(cat "$W/unicode-path.txt")"
unzip -tq "$W/unicode-path.exe" > /dev/null || fail "unzip -t rejects the unicode-path self-extractor"

# Info-ZIP zip on Unix stores the file system's UTF-8 names without saying
# so; they go in under their DOS-set form, and the real stub unzips them
# back under the same names.
(cd "$TREE" && zip -q -r "$W/unix-names.zip" .)
"$MKSFX" --stub "$FAKE_STUB" "$W/unix-names.zip" -o "$W/unix-names.exe"
"$MKSFX" --info "$W/unix-names.exe" | grep -q ' sub/café\.txt$' || fail "unix names: sub/café.txt not listed"
for stub in "${STUBS[@]:1}"; do
    "$MKSFX" --stub "$stub" "$W/unix-names.zip" -o "$W/unix-names-real.exe" --folder "$W/unix-names-out"
    headless_env
    echo "press 1" | SFX_SCRIPT=- SFX_TRANSCRIPT="$W/unix-names.jsonl" timeout 120 "$W/unix-names-real.exe"
    cmp "$TREE/sub/café.txt" "$W/unix-names-out/sub/café.txt" || fail "unix names: sub/café.txt not unzipped"
done
echo "mksfx info: ok"
