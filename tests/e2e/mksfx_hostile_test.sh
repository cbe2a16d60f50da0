#!/usr/bin/env bash
# Inputs that would make a self-extractor unzip something else than they
# hold: names that do not survive the stub's DOS → Windows → DOS round trip
# or that land on one file, names DOS refuses, entries the stub passes over
# (a warning, exit 0), entries whose data overlap, names with control
# characters, which would forge --info's listing or act on a terminal. Refusals and warnings are compared with golden files.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

python3 - "$W" <<'PY'
import struct, sys, zipfile, zlib
w = sys.argv[1]
def make(path, names):
    with zipfile.ZipFile(path, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 30))
            z.writestr(info, "data of " + name)
import warnings
warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
make(f"{w}/names.zip", ["a.txt", "α.txt", "Ωmega/readme.txt", "dup.txt", "dup.txt", "x/y.txt", "x\\y.txt",
                        "/x/y.txt", "c:/evil.txt", "what?.txt", "ok/é.txt", "", "hide\r\x1b[2K\x1b[1A.txt",
                        "title\x1b]2;owned\x07.txt", "del\x7f.txt"])
make(f"{w}/good.zip", ["a.txt"])
make(f"{w}/passed_over.zip", ["fine.txt", "../up.txt", "sub/../../up2.txt", "d/" + "n" * 230 + ".txt", "s/" + "m" * 200])
make(f"{w}/forged.zip", ["a\nentries 0\n  stored 0 0 00000000 1980-01-01 00.00.00 fake.txt", "b\x1b[2Jc\x7f.txt"])

# The overlap bomb: one entry of 1 KiB, and 65,534 central records that
# all point at it (the archive is 4.5 MB; copying each record's data
# would make 64 MiB).
data = bytes(range(256)) * 4
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, zlib.crc32(data), len(data), len(data), 5, 0)
archive = bytearray(local + b"x.bin" + data)
central = bytearray()
for i in range(65534):
    name = b"f%05d" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, zlib.crc32(data), len(data),
                           len(data), len(name), 0, 0, 0, 0, 0, 0) + name
archive += central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 65534, 65534, len(central), len(archive), 0)
open(f"{w}/bomb.zip", "wb").write(archive)
PY
# A folder whose file names hold a backslash or a drive.
mkdir -p "$W/tree"
echo one > "$W/tree/back\\slash.txt"
echo two > "$W/tree/c:drive.txt"
echo three > "$W/tree/plain.txt"

cases=(
    "names that do not survive|hostile_names.txt|1|$W/names.zip|--charset|dos"
    "a folder's backslash and drive|hostile_folder.txt|1|$W/tree"
    "entries passed over|hostile_passed_over.txt|0|$W/passed_over.zip|--folder|C:\\Users\\someone\\Downloads"
    "overlapping entries|hostile_overlap.txt|1|$W/bomb.zip"
)
check_golden_cases "${cases[@]}"

# Names with line breaks and terminal controls, which mksfx refuses, in a
# file put together by hand: --info shows them escaped, one line each.
python3 "$E2E_DIR/craft_sfx.py" "$FAKE_STUB" "$W/forged.exe" "$W/forged.zip"
"$MKSFX" --info "$W/forged.exe" > "$W/forged.txt"
sed -n '/^entries:/,$p' "$W/forged.txt" | tail -n +3 | cut -c 63- > "$W/forged_names.txt"
diff -u - "$W/forged_names.txt" <<'NAMES' || fail "--info shows the names otherwise"
a\nentries 0\n  stored 0 0 00000000 1980-01-01 00.00.00 fake.txt
b\x1B[2Jc\x7F.txt
NAMES
# A message with terminal controls is made (it is the maker's own text),
# with a warning; line feeds and tabs are no cause for one.
for message in $'one\n\ttwo' $'one\ntwo\e]2;owned\a'; do
    "$MKSFX" --stub "$FAKE_STUB" --message "$message" "$W/good.zip" -o "$W/message.exe" 2> "$W/stderr" ||
        fail "a message is refused: $(cat "$W/stderr")"
    [[ $message == *$'\a' ]] || { [[ ! -s $W/stderr ]] || fail "a warning of a plain message: $(cat "$W/stderr")"; continue; }
    diff -u - "$W/stderr" <<'WARNING' || fail "no warning of a message's controls"
mksfx: warning: --message holds control characters, which the self-extractor shows escaped: "one\ntwo\x1B]2;owned\x07"
WARNING
done
echo "mksfx hostile inputs: ok"
