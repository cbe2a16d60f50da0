#!/usr/bin/env bash
# Today's trees: names in any script (mksfx makes the file a UTF-8 one when
# the DOS set cannot hold them), links followed, Unix modes kept, names that
# land on one file, a ZIP's unflagged UTF-8 names, refusals that fit a
# screen. What mksfx prints is compared with golden files; what other tools
# read from the output is compared with the input.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

# A stand-in Windows stub: a DOS header whose offset at 3Ch names a PE
# header, with an optional header (PE32, no data directories).
WINDOWS_STUB=$W/fake_stub.exe
python3 - "$WINDOWS_STUB" <<'PY'
import struct, sys
coff = struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, 96, 0x102)
optional = struct.pack("<H", 0x10B) + bytes(90) + struct.pack("<I", 0)
image = b"MZ" + bytes(58) + struct.pack("<I", 0x40) + b"PE\0\0" + coff + optional
open(sys.argv[1], "wb").write(image + b"qxv\x01sfx\x02" + bytes(16))
PY

# The tree of today: three scripts, an executable, an empty folder, a link
# to a file inside it, a dangling link.
TREE=$W/tree
mkdir -p "$TREE/Ελληνικά" "$TREE/empty"
echo "Japanese" > "$TREE/日本.txt"
echo "Greek" > "$TREE/Ελληνικά/ω.txt"
echo "euro" > "$TREE/€uro.txt"
printf '#!/bin/sh\necho installed\n' > "$TREE/install.sh" && chmod 755 "$TREE/install.sh"
ln -s 日本.txt "$TREE/link.txt"
ln -s nowhere "$TREE/dangling"

# An ASCII tree with a name the DOS set holds, and one with a link loop.
mkdir -p "$W/classic/sub" "$W/looped/inner"
echo "plain" > "$W/classic/a.txt" && echo "accent" > "$W/classic/sub/café.txt"
echo "x" > "$W/looped/inner/x.txt" && ln -s .. "$W/looped/inner/up" && ln -s self "$W/looped/self"
# A name in Latin-1, which no UTF-8 file holds.
mkdir -p "$W/latin1" && echo "e" > "$W/latin1/caf$(printf '\351').txt"

python3 - "$W" <<'PY'
import struct, sys, zipfile
w = sys.argv[1]
UTF8 = 0x800
# Names stored as UTF-8 bytes, the flag set only where an entry asks for it
# (zipfile would flag every name beyond ASCII and keeps no other flags).
zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode("utf-8"), 0)
def make(path, entries, system=3):
    with zipfile.ZipFile(path, "w") as z:
        for name, flags, data, *method in entries:
            info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 30))
            info.compress_type = method[0] if method else zipfile.ZIP_STORED
            info.create_system = system
            info.external_attr = (0o40755 << 16 | 0x10) if name.endswith("/") else 0o100644 << 16
            z.writestr(info, data)
    b = bytearray(open(path, "rb").read())
    z = zipfile.ZipFile(path)
    at = struct.unpack_from("<I", b, len(b) - 6)[0]
    for (name, flags, *rest), info in zip(entries, z.infolist()):
        struct.pack_into("<H", b, info.header_offset + 6, flags)
        struct.pack_into("<H", b, at + 8, flags)
        at += 46 + sum(struct.unpack_from("<HHH", b, at + 28))
    open(path, "wb").write(b)
import warnings
warnings.simplefilter("ignore")
make(f"{w}/case.zip", [(n, UTF8, n) for n in ["A.TXT", "a.txt", "trail.", "trail", "Émile/x", "émile/x", "d/f", "D"]])
make(f"{w}/dupdir.zip", [("a/b", 0, "file"), ("a/b/", 0, ""), ("x", 0, "file"), ("x/y", 0, "in x")])
# fastjar and minizip: raw UTF-8 without the flag (made on MS-DOS, too);
# JDK zipfs: flagged files in an unflagged folder entry.
make(f"{w}/unflagged.zip", [("Größe.txt", 0, "size"), ("日本/", 0, ""), ("日本/x.txt", 0, "x")], system=0)
make(f"{w}/zipfs.zip", [("café/", 0, ""), ("café/ü.txt", UTF8, "u")], system=0)
# A flood: 25 encrypted entries (the flag is what mksfx reads), 22 of
# bzip2.
make(f"{w}/flood.zip", [(f"secret{i:02}.txt", 1, "s") for i in range(25)] +
     [(f"bz{i:02}.txt", 0, "b", zipfile.ZIP_BZIP2) for i in range(22)])
PY
(cd "$W" && ln -s classic/a.txt link_entry && zip -q -y links.zip link_entry && rm link_entry)

cases=(
    "today's tree|names_tree.txt|0|$TREE"
    "a link loop|names_loop.txt|0|$W/looped"
    "a name that is not UTF-8|names_latin1.txt|1|$W/latin1"
    "classic, asked for|names_dos.txt|1|$TREE|--charset|dos"
    "one file on Windows|names_case_windows.txt|1|$W/case.zip|--stub|$WINDOWS_STUB"
    "one file on Windows, a Linux stub|names_case_linux.txt|0|$W/case.zip"
    "a file and a folder of one name|names_dupdir.txt|1|$W/dupdir.zip"
    "unflagged UTF-8|names_unflagged.txt|0|$W/unflagged.zip"
    "unflagged UTF-8, read strictly|names_unflagged_strict.txt|1|$W/unflagged.zip|--names|cp437|--charset|dos"
    "an unflagged folder of flagged files|names_zipfs.txt|0|$W/zipfs.zip|--names|cp437"
    "a flood of refusals|names_flood.txt|1|$W/flood.zip"
    "a link entry|names_link_entry.txt|0|$W/links.zip"
)
check_golden_cases "${cases[@]}"

# The entries of a self-extractor as Python reads them: name, UTF-8 flag,
# system that made it, mode.
entries() {
    python3 - "$1" <<'PY'
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, "utf8" if i.flag_bits & 0x800 else "-", i.create_system, oct(i.external_attr >> 16))
PY
}

# Today's tree: a UTF-8 file whose names other tools read as they are, with
# the modes kept and the link's target stored under its name.
for stub in "${STUBS[@]}"; do
    "$MKSFX" --stub "$stub" "$TREE" -o "$W/tree.exe" 2> /dev/null
    "$MKSFX" --info "$W/tree.exe" | grep -qx "marks: utf8" || fail "today's tree: not marked utf8"
    entries "$W/tree.exe" > "$W/entries.txt"
    diff -u - "$W/entries.txt" <<'LIST' || fail "today's tree: other entries, flags or modes"
empty/ utf8 3 0o40755
install.sh utf8 3 0o100755
link.txt utf8 3 0o100644
Ελληνικά/ utf8 3 0o40755
Ελληνικά/ω.txt utf8 3 0o100644
€uro.txt utf8 3 0o100644
日本.txt utf8 3 0o100644
LIST
    unzip -Z1 "$W/tree.exe" > "$W/unzip_names.txt"
    bsdtar -tf "$W/tree.exe" > "$W/bsdtar_names.txt"
    cut -d' ' -f1 "$W/entries.txt" | diff - "$W/unzip_names.txt" || fail "unzip -l shows other names"
    cut -d' ' -f1 "$W/entries.txt" | diff - "$W/bsdtar_names.txt" || fail "bsdtar -tf shows other names"
    # 7z looks for an archive only so far into a file (a sanitizer's stub is larger).
    [[ $stub != "$FAKE_STUB" ]] || 7z l -tzip -ba "$W/tree.exe" > /dev/null || fail "7z does not read today's tree"
    rm -rf "$W/out" && unzip -q "$W/tree.exe" -d "$W/out" 2> /dev/null || true
    [[ -x $W/out/install.sh && ! -L $W/out/link.txt ]] || fail "unzip does not restore +x, or makes a link"
    cmp -s "$W/out/link.txt" "$TREE/日本.txt" || fail "the link's target is not stored under its name"
    [[ -d $W/out/empty ]] || fail "unzip does not make the empty folder"
done

# A classic tree is made as before, whatever is asked: the same bytes with
# --charset dos, no marks, names in the DOS set; --charset utf8 marks it.
"$MKSFX" --stub "$FAKE_STUB" "$W/classic" -o "$W/chosen.exe" 2> "$W/stderr"
[[ ! -s $W/stderr ]] || fail "classic tree: mksfx says $(cat "$W/stderr")"
"$MKSFX" --stub "$FAKE_STUB" "$W/classic" -o "$W/dos.exe" --charset dos
cmp -s "$W/chosen.exe" "$W/dos.exe" || fail "classic tree: --charset dos makes another file"
! "$MKSFX" --info "$W/chosen.exe" | grep -q "^marks:" || fail "classic tree: marked"
"$MKSFX" --stub "$FAKE_STUB" "$W/classic" -o "$W/utf8.exe" --charset utf8
"$MKSFX" --info "$W/utf8.exe" | grep -qx "marks: utf8" || fail "--charset utf8: not marked"
entries "$W/utf8.exe" | grep -qx "sub/café.txt utf8 3 0o100644" || fail "--charset utf8: $(entries "$W/utf8.exe")"

# Settings beyond the DOS set make a UTF-8 file too, stored as they are.
"$MKSFX" --stub "$FAKE_STUB" "$W/classic" -o "$W/settings.exe" --folder 'C:\Загрузки' --message 'Ω' 2> "$W/stderr"
grep -qx "mksfx: the settings need more than the DOS character set: the self-extractor runs with UTF-8 (its limits count bytes)" \
    "$W/stderr" || fail "settings: $(cat "$W/stderr")"
"$MKSFX" --info "$W/settings.exe" | grep -qx 'folder: C:\\Загрузки' || fail "settings: the folder differs"

# The zipfs archive's folder is read as its files are, and other tools agree.
"$MKSFX" --stub "$FAKE_STUB" "$W/zipfs.zip" -o "$W/zipfs.exe" 2> /dev/null
[[ $(unzip -Z1 "$W/zipfs.exe" | tr '\n' ' ') == "café/ café/ü.txt " ]] || fail "zipfs: $(unzip -Z1 "$W/zipfs.exe")"
echo "mksfx names: ok"
