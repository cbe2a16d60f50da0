# Shared helpers of the end-to-end tests. Source it from a *_test.sh script
# that runs under "set -euo pipefail":
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_setup
#   make_sfx "$WORK_DIR/a.sfx" archive.zip --run "ls -l"
#   run_sfx "$WORK_DIR/a.sfx" "$WORK_DIR/t.jsonl" <<'SCRIPT'
#   set 106 /tmp/out
#   press 1
#   SCRIPT
#   expect_golden unzip_done.txt <(transcript_summary "$WORK_DIR/t.jsonl")
#
# The programs come from the environment that ctest sets (SFXSTUB, MKSFX,
# E2E_DIR, WORK_DIR); run by hand, they default to build/Release under the tree.
# Set UPDATE_GOLDEN=1 to write the golden files instead of comparing.

E2E_DIR=${E2E_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
REPO_DIR=$(cd "$E2E_DIR/../.." && pwd)
SFXSTUB=${SFXSTUB:-$REPO_DIR/build/Release/sfxstub}
MKSFX=${MKSFX:-$REPO_DIR/build/Release/mksfx}

# A Windows stub (SFXSTUB ending in .exe) runs under wine, in the prefix that
# tests/windows/wine_env.sh describes: SFX_RUN is the command that starts a
# self-extractor, SFX_RUN_ENV what an emptied environment must keep for it.
SFX_RUN=()
SFX_RUN_ENV=()
if [[ $SFXSTUB == *.exe ]]; then
    . "$E2E_DIR/../windows/wine_env.sh"
    SFX_RUN=("${WINE64:-/usr/lib/wine/wine64}")
    for variable in WINEPREFIX HOME WINEDEBUG WINEDLLOVERRIDES LANG DISPLAY; do
        [[ -z ${!variable:-} ]] || SFX_RUN_ENV+=("$variable=${!variable}")
    done
fi

# on_windows: true when the stub under test is the Windows one.
on_windows() {
    [[ $SFXSTUB == *.exe ]]
}

# A fresh scratch folder, and an environment that does not depend on the
# machine: a fixed time zone (DOS times are local time), a Windows directory
# and a profile inside the scratch folder, TEMP pointing into it.
e2e_setup() {
    WORK_DIR=${WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")}
    rm -rf "$WORK_DIR"
    mkdir -p "$WORK_DIR/windows"
    export TZ=${E2E_TZ:-UTC}
    export SFX_WINDIR="$WORK_DIR/windows"
    # Not named win.ini: Windows reads a profile of that name from the
    # registry's mapping, wherever the file lies.
    export SFX_PROFILE="$WORK_DIR/profile.ini"
    export TEMP="$WORK_DIR/temp"
    # wine takes TEMP from its registry, where the prefix has it as
    # %E2E_TEMP% (tests/windows/wine_env.sh).
    export E2E_TEMP="$TEMP"
    unset SFX_LONG_NAMES SFX_WINVER TEMPDIR
    : >"$SFX_PROFILE"
    # Windows names the scratch folder by its 8.3 aliases where the program
    # hands out a short path; the summaries show that as $WORK too.
    WORK_SHORT=
    ! on_windows || WORK_SHORT=$("${SFX_RUN[@]}" "$WINDOWS_HELPERS/short-path.exe" "$WORK_DIR")
    [[ -x $SFXSTUB ]] || fail "no stub at $SFXSTUB"
    [[ -x $MKSFX ]] || fail "no mksfx at $MKSFX"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# make_sfx OUTPUT INPUT [MKSFX OPTIONS...]: a self-extractor made by mksfx
# from a zip archive or a folder.
make_sfx() {
    local output=$1 input=$2
    shift 2
    "$MKSFX" --stub "$SFXSTUB" "$@" "$input" -o "$output" >/dev/null || fail "mksfx $* $input"
}

# craft_sfx OUTPUT ZIP [--no-probe]: stub + archive put together by hand, with
# the locator record filled in and a correct header CRC, for archives that
# mksfx would rewrite or refuse.
craft_sfx() {
    python3 "$E2E_DIR/craft_sfx.py" "$SFXSTUB" "$@" || fail "craft_sfx $*"
}

# run_sfx SFX TRANSCRIPT: runs SFX headless with the script on standard
# input and the transcript in TRANSCRIPT. Extra environment: put it before
# the call (VAR=value run_sfx ...); RUN_AS may name a command that runs it
# as another user. Fails when the program does not exit with EXPECT_EXIT
# (default 0; "*" any) or its transcript's exit event says another code, and when
# the script had a problem (unless ALLOW_SCRIPT_ERRORS=1).
run_sfx() {
    local sfx=$1 transcript=$2 code=0
    ${RUN_AS:-} env SFX_SCRIPT=- SFX_TRANSCRIPT="$transcript" "${SFX_RUN[@]}" "$sfx" || code=$?
    expect_exit "$sfx" "${EXPECT_EXIT:-0}" "$code" "$transcript"
    if [[ ${ALLOW_SCRIPT_ERRORS:-0} != 1 ]] && grep -q '"event":"error"' "$transcript"; then
        fail "script problem: $(grep '"event":"error"' "$transcript" | head -n 1)"
    fi
}

# expect_exit WHAT EXPECTED ACTUAL [TRANSCRIPT]: the exit code is the one
# expected ("*": any, for a golden file that holds it) and, with a
# transcript, the one its last exit event reports.
expect_exit() {
    [[ $2 == "*" || $3 == "$2" ]] || fail "$1 exited with $3, expected $2"
    if [[ -n ${4:-} ]]; then
        [[ $(grep '"event":"exit"' "$4" | tail -n 1) == "{\"event\":\"exit\",\"code\":$3}" ]] ||
            fail "$1: the transcript's exit event is not code $3"
    fi
}

# damage_header SFX: changes the last byte of the header that the header
# CRC-32 covers (the end of the settings block, or of the program image),
# where a change cannot keep the program from starting.
damage_header() {
    python3 - "$1" <<'PY' || fail "damage_header $1"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"qxv\x01sfx\x02")
header_length = struct.unpack_from("<I", data, at + 12)[0]
data[header_length - 1] ^= 0x5A
open(sys.argv[1], "wb").write(data)
PY
}

# random_stored_zip ZIP SRC COUNT [PREFIX]: a ZIP archive of COUNT files of
# 10 MiB of random bytes, stored, named PREFIXbigN.dat (N from 1), each also
# written to the folder SRC, made for the purpose.
random_stored_zip() {
    python3 - "$@" <<'PY'
import os, sys, zipfile
zip_path, source, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
prefix = sys.argv[4] if len(sys.argv) > 4 else ""
os.makedirs(source)
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_STORED) as archive:
    for i in range(1, count + 1):
        data = os.urandom(10 << 20)
        open(os.path.join(source, f"big{i}.dat"), "wb").write(data)
        archive.writestr(f"{prefix}big{i}.dat", data)
PY
}

# file_crc FILE: the CRC-32 of FILE as eight lower-case hex digits.
file_crc() {
    python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"
}

# transcript_summary TRANSCRIPT [EVENT...]: the transcript as short readable
# lines, one per event (by default every event but the cursor shape and the
# full control lists). Paths under WORK_DIR are shown as $WORK.
transcript_summary() {
    local transcript=$1
    shift
    WORK="$WORK_DIR" WORK_SHORT="${WORK_SHORT:-}" python3 "$E2E_DIR/summarise.py" "$transcript" "$@"
}

# last_box_text TRANSCRIPT: the text of the last message box shown.
last_box_text() {
    transcript_summary "$1" messagebox | tail -n 1 | sed 's/^box [0-9]* [a-z]*: //'
}

# expect_golden NAME ACTUAL: compares ACTUAL with tests/e2e/golden/NAME.
# With the Windows stub, golden/NAME.windows is taken where it exists: the
# few outcomes in which Windows differs: a short path holds 8.3 aliases, an
# entry Windows cannot hold is passed over, and a program is not looked for
# in the current folder (nor is the POSIX PATH wine's).
expect_golden() {
    local name=$1 actual=$2 golden="$E2E_DIR/golden/$1"
    if on_windows && [[ -e $golden.windows ]]; then
        golden=$golden.windows
        name=$name.windows
    fi
    if [[ ${UPDATE_GOLDEN:-0} == 1 ]]; then
        cat "$actual" >"$golden"
        return
    fi
    diff -u "$golden" "$actual" || fail "transcript differs from golden/$name"
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# tree_listing DIR: every file under DIR with its size, modification time
# and content hash, sorted; folders that hold a file are implied by it.
tree_listing() {
    (cd "$1" && find . -type f -printf '%P\t%s\t%TY-%Tm-%Td %TH:%TM:%TS\n' | LC_ALL=C sort |
        while IFS=$'\t' read -r path size mtime; do
            printf '%s\t%s\t%s\t%s\n' "$path" "$size" "${mtime%.*}" "$(md5sum <"$path" | cut -c1-32)"
        done)
}

# expect_same_tree EXPECTED_DIR ACTUAL_DIR: same files, bytes and times.
expect_same_tree() {
    diff -u <(tree_listing "$1") <(tree_listing "$2") || fail "trees differ: $1 $2"
}
