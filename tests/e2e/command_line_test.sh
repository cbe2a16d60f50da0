#!/usr/bin/env bash
# The unattended command line: -d, -o, -n, --no-run, -l against unzip -l,
# -t on a sound and a damaged file, bad use, and the note given without a
# terminal. Each run's standard output and error are compared with small
# golden files (golden/command_line/NAME.out, NAME.err) and its exit code
# with the one expected.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src/sub"
echo "first" >"$WORK_DIR/src/first.txt"
echo "second" >"$WORK_DIR/src/sub/second.txt"
head -c 70000 /dev/urandom >"$WORK_DIR/src/sub/noise.bin"
touch -d @1700000000 "$WORK_DIR/src/first.txt" "$WORK_DIR/src/sub/second.txt" "$WORK_DIR/src/sub/noise.bin"
(cd "$WORK_DIR/src" && zip -q -X -r ../src.zip first.txt sub)
make_sfx "$WORK_DIR/a.sfx" "$WORK_DIR/src.zip" --message "Hello from the archive." --run "touch ran.txt"
echo '[{"name": "good.txt", "data": "fine"}, {"name": "bad.txt", "size": 3000, "damage": 10}]' \
    >"$WORK_DIR/bad.json"
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/bad.zip" "$WORK_DIR/bad.json"
craft_sfx "$WORK_DIR/bad.sfx" "$WORK_DIR/bad.zip"

# cli NAME CODE SFX ARGS...: runs SFX with ARGS in the folder of case NAME
# (made when missing), no terminal and no script, and checks its exit code
# and its two outputs, the scratch folder shown as $WORK.
cli() {
    local name=$1 code=$2 sfx=$3
    shift 3
    local dir="$WORK_DIR/$name" actual=0
    mkdir -p "$dir"
    (cd "$dir" && env -u SFX_SCRIPT "$sfx" "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr") || actual=$?
    expect_exit "$name" "$code" "$actual"
    expect_golden "command_line/$name.out" <(sed "s|$WORK_DIR|\$WORK|g" "$dir/stdout")
    expect_golden "command_line/$name.err" <(sed "s|$WORK_DIR|\$WORK|g" "$dir/stderr")
    echo "ok $name"
}

# -d: the tree zipped, with times; the command runs afterwards from there.
# The folder is named, as a full path, before the first file and in the
# final line.
cli unzip 0 "$WORK_DIR/a.sfx" -d out
for _ in $(seq 50); do [[ -e $WORK_DIR/unzip/out/ran.txt ]] && break; sleep 0.1; done
rm "$WORK_DIR/unzip/out/ran.txt" || fail "unzip: the run-after command did not run"
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/unzip/out"

# Without -d, the folder that the archive proposes, named as well.
make_sfx "$WORK_DIR/proposed.sfx" "$WORK_DIR/src.zip" --folder "$WORK_DIR/proposed/../proposed-folder"
cli proposed 0 "$WORK_DIR/proposed.sfx" --no-run
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/proposed-folder"

# --no-run and -q: the files, no command, no lines.
cli no-run 0 "$WORK_DIR/a.sfx" -q --no-run --folder=out
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/no-run/out"
sleep 0.3
[[ ! -e $WORK_DIR/no-run/out/ran.txt ]] || fail "no-run: the command ran"

# -o and -n over old copies: replaced, kept.
for option in o n; do
    mkdir -p "$WORK_DIR/over-$option/out/sub"
    echo "old" >"$WORK_DIR/over-$option/out/first.txt"
    cli "over-$option" 0 "$WORK_DIR/a.sfx" "-$option" --no-run -d out
done
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/over-o/out"
expect_equal "-n keeps the old file" "old" "$(cat "$WORK_DIR/over-n/out/first.txt")"
cmp -s "$WORK_DIR/src/sub/noise.bin" "$WORK_DIR/over-n/out/sub/noise.bin" || fail "-n: a new file is missing"

# -l: the entries unzip -l lists (files; folders are not unzipped), then
# the totals. Nothing is written.
cli list 0 "$WORK_DIR/a.sfx" -l
diff -u <(unzip -l "$WORK_DIR/a.sfx" | awk '/^-----/ { n++; next } n == 1 && $4 !~ /\/$/') \
    <(awk '/^-----/ { n++; next } n == 1' "$WORK_DIR/list/stdout") || fail "list: not unzip -l's entries"
expect_equal "list writes nothing" "stderr stdout" "$(LC_ALL=C ls "$WORK_DIR/list" | xargs)"

# -t: every CRC-32 checked, nothing written; a damaged entry is told.
cli test 0 "$WORK_DIR/a.sfx" -t
expect_equal "test writes nothing" "stderr stdout" "$(LC_ALL=C ls "$WORK_DIR/test" | xargs)"
cli test-damaged 2 "$WORK_DIR/bad.sfx" --test
expect_equal "test writes nothing" "stderr stdout" "$(LC_ALL=C ls "$WORK_DIR/test-damaged" | xargs)"

# -l and -t refuse what an unzip refuses: a name that the host cannot
# create ends them as it ends the unzip, with its message and exit code.
python3 - "$WORK_DIR/refused.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for name in ("fine.txt", "x:y.txt", "q?.txt"):
        archive.writestr(zipfile.ZipInfo(name, (2023, 11, 14, 22, 13, 20)), name)
PY
craft_sfx "$WORK_DIR/refused.sfx" "$WORK_DIR/refused.zip"
cli list-refused 60 "$WORK_DIR/refused.sfx" -l
cli test-refused 60 "$WORK_DIR/refused.sfx" -t

# A target too long for the file layer (259 bytes: "out\" and 258 bytes
# are 262, ".\" and 258 are 260) stops an unzip with exit 60 and the files
# after it unwritten. -l and -t write nothing: they go past it, mark it (its
# name cut to fit), check its data and the rest, and end with the unzip's
# exit code. A name of 256 bytes fits the file layer but no folder of the
# host: marked too. So are folder entries, listed only then (as "name/"):
# one whose own name no host folder holds, one whose target is cut.
python3 - "$WORK_DIR/too-long.zip" "$WORK_DIR/long-folder.zip" <<'PY'
import sys, zipfile
def make(path, names):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            data = "" if name.endswith("/") else "data of " + name[:9]
            archive.writestr(zipfile.ZipInfo(name, (2023, 11, 14, 22, 13, 20)), data)
make(sys.argv[1], ("first.txt", "long-" + "n" * 249 + ".txt", "c" * 256, "sub/", "d" * 256 + "/",
                   "e" * 300 + "/", "last.txt"))
make(sys.argv[2], ("first.txt", "d" * 256 + "/", "last.txt"))
PY
craft_sfx "$WORK_DIR/too-long.sfx" "$WORK_DIR/too-long.zip"
craft_sfx "$WORK_DIR/long-folder.sfx" "$WORK_DIR/long-folder.zip"
cli list-too-long 60 "$WORK_DIR/too-long.sfx" -l
cli test-too-long 60 "$WORK_DIR/too-long.sfx" -t
expect_equal "-l and -t write nothing" "stderr stdout stderr stdout" \
    "$(LC_ALL=C ls "$WORK_DIR/list-too-long" "$WORK_DIR/test-too-long" | grep -v : | xargs)"
cli unzip-too-long 60 "$WORK_DIR/too-long.sfx" -d out
expect_equal "the unzip stops at the long target" "first.txt" "$(ls "$WORK_DIR/unzip-too-long/out")"
# A folder entry whose name no host folder holds ("o\" and 257 bytes fit
# the file layer) stops an unzip where its folder is made.
cli unzip-long-folder 60 "$WORK_DIR/long-folder.sfx" -d o
expect_equal "the unzip stops at the long folder" "first.txt" "$(ls "$WORK_DIR/unzip-long-folder/o")"

# Names and a message that hold terminal controls (a carriage return and
# the erasing of a line that would hide a name, a window title, a bell)
# are printed escaped: in -l, -t, the unzip's lines, an error, the
# startup message, the program's own name.
cat >"$WORK_DIR/controls.json" <<'JSON'
[{"name": "hide\r\u001b[2K\u001b[1A.txt", "data": "hidden"},
 {"name": "title\u001b]2;owned\u0007.txt", "data": "retitled"},
 {"name": "bad\u001b[2J.txt", "size": 3000, "damage": 10}]
JSON
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/controls.zip" "$WORK_DIR/controls.json"
craft_sfx "$WORK_DIR/controls.sfx" "$WORK_DIR/controls.zip"
cli controls-list 2 "$WORK_DIR/controls.sfx" -l
cli controls-test 2 "$WORK_DIR/controls.sfx" -t
cli controls-unzip 2 "$WORK_DIR/controls.sfx" -d out
make_sfx "$WORK_DIR/message.sfx" "$WORK_DIR/src.zip" --message $'Line one\nline two\e]2;owned\a\r' 2>/dev/null
cli controls-message 0 "$WORK_DIR/message.sfx" --no-run -d out
# The file's own name, from a download, in the messages that name it.
named="$WORK_DIR/$(printf 'title\e]2;x\a.sfx')"
cp "$WORK_DIR/a.sfx" "$named"
cli controls-program-name 10 "$named" -x
! LC_ALL=C grep -lP '[\x00-\x08\x0B-\x1F\x7F]|\xC2[\x80-\x9F]' "$WORK_DIR"/controls-*/std* ||
    fail "a control character was printed"

# 40,000 files, more than sink handles exist in 16 bits: all listed and
# all tested.
python3 - "$WORK_DIR/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for n in range(40000):
        archive.writestr("d%02d/f%05d" % (n // 1000, n), b"")
PY
craft_sfx "$WORK_DIR/many.sfx" "$WORK_DIR/many.zip"
for option in l t; do
    code=0
    (cd "$WORK_DIR" && env -u SFX_SCRIPT "$WORK_DIR/many.sfx" "-$option" </dev/null >many.out 2>many.err) || code=$?
    expect_exit "many -$option" 0 "$code"
    [[ ! -s $WORK_DIR/many.err ]] || fail "many -$option: $(head -n 3 "$WORK_DIR/many.err")"
    expect_equal "many -$option: the last line" \
        "$([[ $option == l ]] && echo "        0                     40000 files" || echo "No errors detected in 40000 files.")" \
        "$(tail -n 1 "$WORK_DIR/many.out")"
done
echo "ok many"

# An entry of 4 GiB + 1 MiB (a deflate stream of 1 MiB blocks of zeros
# repeated, 4 MB in all; the header's sizes say 1 MiB): -l counts what it
# decodes, 64 bits wide.
python3 - "$WORK_DIR/big4.zip" <<'PY'
import struct, sys, zlib
compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
mib = b"\0" * (1 << 20)
block = compressor.compress(mib) + compressor.flush(zlib.Z_FULL_FLUSH)
count = 4097
data = block * count + b"\x03\x00"
crc = 0
for _ in range(count):
    crc = zlib.crc32(mib, crc)
name = b"zeros.bin"
fields = (0x6000, 0x5A21, crc, len(data), (count << 20) & 0xFFFFFFFF, len(name))
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, *fields, 0) + name
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, *fields, 0, 0, 0, 0, 0, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
open(sys.argv[1], "wb").write(local + data + central + end)
PY
craft_sfx "$WORK_DIR/big4.sfx" "$WORK_DIR/big4.zip"
cli list-past-4-gib 0 "$WORK_DIR/big4.sfx" -l

# SIGTERM and SIGHUP during an unzip end it as its abort does: the question
# answered, "Unzip Aborted", exit code 80. The signal comes once the first
# line is out; the unzip of 10,000 files (each one a write, and a run of
# the pump) is then still running.
python3 - "$WORK_DIR/ones.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for n in range(10000):
        archive.writestr("d/f%05d" % n, b"x")
PY
craft_sfx "$WORK_DIR/ones.sfx" "$WORK_DIR/ones.zip"
for signal in TERM HUP; do
    mkdir -p "$WORK_DIR/signal-$signal"
    (cd "$WORK_DIR/signal-$signal" && env -u SFX_SCRIPT python3 - "$WORK_DIR/ones.sfx" "$signal" <<'PY') ||
import signal, subprocess, sys
run = subprocess.Popen([sys.argv[1], "-d", "out"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL)
first = run.stdout.readline()
run.send_signal(getattr(signal, "SIG" + sys.argv[2]))
out, err = run.communicate()
lines = (first + out).decode().splitlines()
print(run.returncode, lines[-1], "|", err.decode().strip())
PY
        fail "SIG$signal: no run"
done >"$WORK_DIR/signals.txt"
expect_equal "SIGTERM and SIGHUP during an unzip" \
    "$(printf '80 Abort unzip operation? yes | Unzip Aborted\n%.0s' 1 2)" "$(cat "$WORK_DIR/signals.txt")"
echo "ok signals"

# The help (options and exit codes) and the version.
cli help 0 "$WORK_DIR/a.sfx" --help
cli version 0 "$WORK_DIR/a.sfx" -V

# Bad use, and a run with no terminal, no script and no arguments.
cli unknown-option 10 "$WORK_DIR/a.sfx" -x
cli missing-folder 10 "$WORK_DIR/a.sfx" -d
cli two-tasks 10 "$WORK_DIR/a.sfx" -l -t
cli long-folder 10 "$WORK_DIR/a.sfx" -d "$(printf 'd%.0s' {1..261})"
cli overwrite-both 10 "$WORK_DIR/a.sfx" -o -n
cli stray-argument 10 "$WORK_DIR/a.sfx" out
cli attached-folder 0 "$WORK_DIR/a.sfx" -q --no-run -dout --
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/attached-folder/out"
# The threads: a number from 0 to 64, in every spelling of a value.
cli threads-missing 10 "$WORK_DIR/a.sfx" -q -T
cli threads-not-a-number 10 "$WORK_DIR/a.sfx" -q --threads=eight
cli threads-too-many 10 "$WORK_DIR/a.sfx" -q -T65
for spelling in "-T 0" "-T1" "--threads 2" "--threads=64"; do
    rm -rf "$WORK_DIR/threads"
    # shellcheck disable=SC2086
    (cd "$WORK_DIR" && "$WORK_DIR/a.sfx" -q --no-run -d threads $spelling) || fail "threads $spelling"
    expect_same_tree "$WORK_DIR/src" "$WORK_DIR/threads"
done
echo "ok threads"
cli no-terminal 10 "$WORK_DIR/a.sfx"

# On a terminal: the percentage of the archive read after the file's name;
# a terminal of a kind that the terminal UI does not speak gets the note
# on unattended use.
if command -v script >/dev/null; then
    mkdir -p "$WORK_DIR/on-terminal"
    code=0
    (cd "$WORK_DIR/on-terminal" && script -qec "$WORK_DIR/a.sfx --no-run -d out" /dev/null >screen.txt) || code=$?
    expect_exit "on a terminal" 0 "$code"
    grep -qE 'Unzipping first\.txt  [0-9]+%' "$WORK_DIR/on-terminal/screen.txt" || fail "no progress on a terminal"
    code=0
    TERM=no-such-terminal script -qec "$WORK_DIR/a.sfx" /dev/null \
        >"$WORK_DIR/no-terminfo.txt" || code=$?
    expect_exit "no terminfo" 10 "$code"
    grep -q 'run it with options' "$WORK_DIR/no-terminfo.txt" || fail "no terminfo: no note"
else
    echo "skip the terminal cases: no script(1)"
fi

echo "command line: all passed"
