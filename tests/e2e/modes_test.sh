#!/usr/bin/env bash
# Unix modes: an entry made on Unix gets its permission bits from the
# central directory, under the umask, never setuid, setgid or sticky; a
# link's mode, an entry made elsewhere and a damaged central directory
# leave the default.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup
if on_windows; then
    echo "skip: Unix modes are the POSIX host's"
    exit 0
fi

# modes_zip ZIP [--damage]: the entries of the table below, made on Unix
# but for dos.txt; --damage makes the end record's size of the central
# directory wrong, which only the modes depend on.
modes_zip() {
    python3 - "$@" <<'PY'
import sys, zipfile
entries = [("install.sh", 0o100755, 3), ("secret.txt", 0o100600, 3), ("suid.bin", 0o104755, 3),
           ("sticky/shared.txt", 0o101777, 3), ("readonly.txt", 0o100444, 3), ("link", 0o120777, 3),
           ("nobits.txt", 0o100000, 3), ("dos.txt", 0, 0)]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name, mode, system in entries:
        info = zipfile.ZipInfo(name, (2025, 1, 1, 12, 0, 0))
        info.create_system = system
        info.external_attr = (mode << 16) | (0x20 if system == 0 else 0)
        archive.writestr(info, "#!/bin/sh\necho ran\n" if name == "install.sh" else name)
if "--damage" in sys.argv:
    data = bytearray(open(sys.argv[1], "rb").read())
    at = data.rfind(b"PK\x05\x06") + 12
    data[at] ^= 0x01
    open(sys.argv[1], "wb").write(data)
PY
}

modes_of() {
    (cd "$1" && find . -type f -printf '%P %m\n' | LC_ALL=C sort)
}

modes_zip "$WORK_DIR/modes.zip"
modes_zip "$WORK_DIR/damaged.zip" --damage
craft_sfx "$WORK_DIR/modes.sfx" "$WORK_DIR/modes.zip"
craft_sfx "$WORK_DIR/damaged.sfx" "$WORK_DIR/damaged.zip"
make_sfx "$WORK_DIR/made.sfx" "$WORK_DIR/modes.zip"

for case in "modes 022" "modes 077" "made 022" "damaged 022"; do
    set -- $case
    rm -rf "$WORK_DIR/out"
    code=0
    (umask "$2" && "${SFX_RUN[@]}" "$WORK_DIR/$1.sfx" -q -d "$WORK_DIR/out") || code=$?
    expect_exit "$case" 0 "$code"
    modes_of "$WORK_DIR/out" >"$WORK_DIR/$1-$2.modes"
    expect_golden "modes/$1-$2.txt" "$WORK_DIR/$1-$2.modes"
done

# What comes out executable runs as the run-after command.
rm -rf "$WORK_DIR/out"
make_sfx "$WORK_DIR/run.sfx" "$WORK_DIR/modes.zip" --run ./install.sh
expect_equal "run-after" "ran" "$("${SFX_RUN[@]}" "$WORK_DIR/run.sfx" -q -d "$WORK_DIR/out" 2>&1 | tail -n 1)"
echo "ok modes"
