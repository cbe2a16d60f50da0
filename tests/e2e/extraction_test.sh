#!/usr/bin/env bash
# Edge cases of extraction. Each case leaves a small golden file: the message
# boxes shown, how the dialog ended, the exit code, and the tree under the
# unzip-to folder (name, size, modification time, MD5 of the content).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

# outcome CASE_DIR: what the golden file of a case holds. A modification
# time from this run (a file left before its date and time were set) shows as
# "(not set)". When the case has a folder "elsewhere" beside "out", the links
# under "out" and the files under "elsewhere" follow.
started=$(date '+%Y-%m-%d %H:%M:%S')
outcome() {
    transcript_summary "$1/transcript.jsonl" messagebox enddialog exit
    if [[ -d $1/out ]]; then
        tree_listing "$1/out" | awk -F'\t' -v OFS='\t' -v now="$started" '$3 >= now { $3 = "(not set)" } 1'
    else
        echo "(no unzip-to folder)"
    fi
    if [[ -d $1/elsewhere ]]; then
        echo "links:"
        (cd "$1/out" && find . -type l -printf '%P -> %l\n' | LC_ALL=C sort)
        echo "elsewhere:"
        tree_listing "$1/elsewhere"
    fi
}

# as_unprivileged COMMAND...: runs COMMAND (a function of this script) so
# that the program runs as the unprivileged user nobody, in a scratch folder
# that user can reach, when we are root (CHOWN_TO makes the case's folder
# that user's); as ourselves otherwise.
as_unprivileged() {
    if on_windows; then
        echo "skip $*: the wine prefix is root's"
        return
    fi
    if [[ $(id -u) != 0 ]]; then
        "$@"
        return
    fi
    if ! command -v setpriv >/dev/null; then
        echo "skip $*: running as root without setpriv"
        return
    fi
    (
        WORK_DIR=$(mktemp -d /tmp/sfx-unprivileged.XXXXXX)
        trap 'rm -rf "$WORK_DIR"' EXIT
        chmod 755 "$WORK_DIR"
        RUN_AS="setpriv --reuid=65534 --regid=65534 --clear-groups" CHOWN_TO=65534:65534 "$@"
    )
}

# unzip_case NAME SFX [SCRIPT LINES...]: unzips SFX into the case's folder
# "out" (or the folder FOLDER names; after the script lines, which may set
# check boxes and answers)
# and compares the outcome with golden/extraction/NAME.
unzip_case() {
    local name=$1 sfx=$2
    shift 2
    local dir="$WORK_DIR/$name"
    mkdir -p "$dir"
    # The folder is given relative to the case's folder, so that the texts
    # do not depend on where the scratch folder lies.
    { printf '%s\n' "$@"; printf 'set 106 %s\npress 1\n' "${FOLDER:-out}"; } >"$dir/script"
    if [[ -n ${CHOWN_TO:-} ]]; then  # the program, where that user can reach it
        [[ $sfx == "$dir/"* ]] || { cp "$sfx" "$dir/" && sfx="$dir/$(basename "$sfx")"; }
        chown -R "$CHOWN_TO" "$dir"
    fi
    (cd "$dir" && EXPECT_EXIT="*" run_sfx "$sfx" "$dir/transcript.jsonl" <"$dir/script")
    expect_golden "extraction/$name" <(outcome "$dir" | grep -v "${HIDE_FILE:-^$}")
    echo "ok $name"
}

# crafted_case NAME ENTRIES_JSON [SCRIPT LINES...]: an archive written record
# by record (make_zip.py), put behind the stub as it stands (with the options
# of craft_sfx in CRAFT_OPTIONS).
crafted_case() {
    local name=$1 entries=$2
    shift 2
    mkdir -p "$WORK_DIR/$name"
    echo "$entries" >"$WORK_DIR/$name/entries.json"
    python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/$name/archive.zip" "$WORK_DIR/$name/entries.json"
    craft_sfx "$WORK_DIR/$name/test.sfx" "$WORK_DIR/$name/archive.zip" ${CRAFT_OPTIONS:-}
    unzip_case "$name" "$WORK_DIR/$name/test.sfx" "$@"
}

mkdir -p "$WORK_DIR/golden-check"
long_name=$(printf 'n%.0s' {1..300})
long_folder=$(printf 'f%.0s' {1..280})
fits_host_not_path=$(printf 'z%.0s' {1..250})

# --- records and names ------------------------------------------------------
crafted_case empty-archive '[]'
# Folder entries make their folders (empty ones too) and count nowhere; one
# that carries data is refused where its data are read as a record.
crafted_case folders-only '[{"name": "a/"}, {"name": "a/b/"}, {"name": "c\\"}, {"name": "../up/"}]'
[[ -d $WORK_DIR/folders-only/out/a/b && -d $WORK_DIR/folders-only/out/c && ! -e $WORK_DIR/folders-only/up ]] ||
    fail "folders-only: the folders are not as their entries say"
crafted_case folder-with-data '[{"name": "data/", "data": "not a folder"}, {"name": "after.txt", "data": "x"}]'
[[ ! -e $WORK_DIR/folder-with-data/out/data ]] || fail "a folder entry with data made its folder"
crafted_case folder-then-file '[{"name": "d/"}, {"name": "d/e/f.txt", "data": "in a folder"}]'
crafted_case separators '[{"name": "/lead.txt", "data": "1"}, {"name": "\\back\\slash.txt", "data": "2"},
    {"name": "mixed/way\\both.txt", "data": "3"}]'
crafted_case two-dots '[{"name": "../escape.txt", "data": "x"}, {"name": "a/../../escape2.txt", "data": "y"},
    {"name": "a\\..\\z.txt", "data": "y"}, {"name": "a/..b/ok.txt", "data": "z"}, {"name": "ok.txt", "data": "w"}]'
[[ ! -e $WORK_DIR/escape.txt && ! -e $WORK_DIR/two-dots/escape2.txt ]] || fail "a two-dot name left the folder"
crafted_case zero-bytes '[{"name": "empty.txt", "data": ""}, {"name": "d/empty.deflated", "data": "", "method": 8},
    {"name": "old.txt", "data": "", "time": 0, "date": 33}]'
# Names that land on one file: a later entry never replaces what this unzip
# wrote; it is named and passed over, the count says so, and the exit code
# is not 0. A second unzip writes the files again.
crafted_case same-name '[{"name": "twice.txt", "data": "first"}, {"name": "d/x.txt", "data": "one"},
    {"name": "twice.txt", "data": "second"}, {"name": "d\\x.txt", "data": "two"}, {"name": "other.txt", "data": "3"}]'
crafted_case same-name-again '[{"name": "twice.txt", "data": "first"}, {"name": "twice.txt", "data": "second"}]' \
    'set 106 out' 'press 1'
# The same file by other spellings of its path, in a folder this unzip made
# and in the unzip folder, each written first by a spelling other than the
# folder's own.
crafted_case same-name-spelled '[{"name": "d/"}, {"name": "./d/x.txt", "data": "one"}, {"name": "d/x.txt", "data": "two"},
    {"name": "d//x.txt", "data": "three"}, {"name": "d/./x.txt", "data": "four"}, {"name": "./top.txt", "data": "5"},
    {"name": "top.txt", "data": "6"}, {"name": "d/y.txt", "data": "7"}]'
# Two names, one file where the file system folds case (Windows): the
# second is passed over there; elsewhere both are written.
crafted_case case-fold '[{"name": "A.TXT", "data": "upper"}, {"name": "a.txt", "data": "lower"}]'
crafted_case long-names "[{\"name\": \"$fits_host_not_path\", \"data\": \"b\"}, {\"name\": \"after.txt\", \"data\": \"c\"}]"
# A folder entry whose target is too long ends the unzip as a file's does.
crafted_case long-folder "[{\"name\": \"$long_folder/\"}, {\"name\": \"after.txt\", \"data\": \"c\"}]"
# A target too long for the paths has one outcome, whatever its length: the
# message of a file that cannot be created, naming the path as far as it
# fits, and the unzip ends. Names the walk cannot read whole (300), targets
# over 261 characters, and those of 260 and 261 the file layer cannot hold.
# A two-dot name is passed over in silence, however long.
for length in 300 258 257 256; do
    crafted_case "target-too-long-$((length + 4))" "[{\"name\": \"$(printf 'n%.0s' $(seq "$length"))\", \"data\": \"a\"},
        {\"name\": \"after.txt\", \"data\": \"c\"}]"
done
crafted_case two-dots-long "[{\"name\": \"../$long_name\", \"data\": \"a\"}, {\"name\": \"after.txt\", \"data\": \"c\"}]"

# Passed-over entries of 2 GiB and of 4 GiB - 1, held as holes of a sparse
# file: the walk skips them forward and finds the entry after them. A skip
# taken as a signed step went back to the same header for ever, so the run
# is bounded in time. The end record lies beyond the locator's 32 bits.
CRAFT_OPTIONS=--no-probe RUN_AS="timeout 120" crafted_case skip-2gib '[{"name": "../hole.bin", "hole": 2147483648},
    {"name": "a/../../hole.bin", "hole": 4294967295}, {"name": "after.txt", "data": "found"}]'
rm -f "$WORK_DIR/skip-2gib/archive.zip" "$WORK_DIR/skip-2gib/test.sfx"
# A compressed size that, taken as a signed step, leads back to the entry's
# own header; forward, the skip passes the end of the file.
RUN_AS="timeout 120" crafted_case skip-past-end "[{\"name\": \"../loop.bin\", \"data\": \"x\",
    \"compressed_size\": $(((1 << 32) - 30 - 11))}, {\"name\": \"never.txt\", \"data\": \"x\"}]"

# 70,000 empty files: the count goes past 65535 as it stands.
mkdir -p "$WORK_DIR/many-files"
python3 -c 'import json; print(json.dumps([{"name": "d%02d/%05d" % (i // 1000, i)} for i in range(70000)]))' \
    >"$WORK_DIR/many-files/entries.json"
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/many-files/archive.zip" "$WORK_DIR/many-files/entries.json"
craft_sfx "$WORK_DIR/many-files/test.sfx" "$WORK_DIR/many-files/archive.zip"
printf 'set 106 out\npress 1\n' >"$WORK_DIR/many-files/script"
(cd "$WORK_DIR/many-files" && run_sfx ./test.sfx transcript.jsonl <script)
expect_equal "many-files: the count" "70000 files unzipped successfully" \
    "$(last_box_text "$WORK_DIR/many-files/transcript.jsonl")"
expect_equal "many-files: files written" 70000 "$(find "$WORK_DIR/many-files/out" -type f | wc -l)"
rm -rf "$WORK_DIR/many-files"
echo "ok many-files"

# Names DOS refuses: a folder typed with letters the Windows set lacks holds
# "?" in its place, and a name with ":" beyond the drive; neither is made.
FOLDER="out/жж" crafted_case folder-not-in-dos-set '[{"name": "a.txt", "data": "x"}]'
crafted_case colon-in-name '[{"name": "ok.txt", "data": "x"}, {"name": "a:b.txt", "data": "y"}]'
# Names of devices: plain files on POSIX; on Windows they would reach the
# device, so such entries are passed over there (golden .windows), "COM10"
# and "console" being no devices.
crafted_case device-names '[{"name": "CON", "data": "1"}, {"name": "con.txt", "data": "2"},
    {"name": "sub/NUL .txt", "data": "3"}, {"name": "aux.", "data": "4"}, {"name": "Lpt1.tar.gz", "data": "5"},
    {"name": "com0/x.txt", "data": "6"}, {"name": "COM10.txt", "data": "7"}, {"name": "console.txt", "data": "8"}]'

# --- data descriptors -------------------------------------------------------
crafted_case descriptor '[{"name": "a.txt", "data": "hello", "descriptor": true},
    {"name": "b.txt", "size": 70000, "method": 8, "descriptor": true}, {"name": "c.txt", "data": "after"}]'
crafted_case descriptor-zero-sizes '[{"name": "a.txt", "data": "hello", "descriptor": true, "zero_sizes": true}]'

# --- damage and methods -----------------------------------------------------
crafted_case damaged-stored '[{"name": "ok.txt", "data": "fine"}, {"name": "a.txt", "size": 5000, "damage": 100}]'
crafted_case damaged-deflated '[{"name": "a.txt", "size": 50000, "method": 8, "damage": 200}]'
# The CRC-32 that the message names is that of the bytes written.
for name in damaged-stored damaged-deflated; do
    shown=$(last_box_text "$WORK_DIR/$name/transcript.jsonl" | sed -n 's/.*Bad CRC \([0-9a-f]*\) .*/\1/p')
    expect_equal "$name: CRC shown" "$(file_crc "$WORK_DIR/$name/out/a.txt")" "$shown"
done
crafted_case method-6 '[{"name": "a.txt", "data": "imploded?", "method": 6}, {"name": "b.txt", "data": "never"}]'
# An entry that fails never destroys the file that was there: the new file
# goes, the old one stays as it was (the POSIX host's way so far).
if ! on_windows; then
    mkdir -p "$WORK_DIR/method-6-existing/out"
    echo "old a" >"$WORK_DIR/method-6-existing/out/a.txt"
    touch -d @1600000000 "$WORK_DIR/method-6-existing/out/a.txt"
    crafted_case method-6-existing '[{"name": "a.txt", "data": "imploded?", "method": 6}]'
fi

mkdir -p "$WORK_DIR/deflate64/src"
seq 1 20000 >"$WORK_DIR/deflate64/src/numbers.txt"
(cd "$WORK_DIR/deflate64/src" && 7z a -bso0 -bsp0 -tzip -mm=Deflate64 ../archive.zip numbers.txt)
craft_sfx "$WORK_DIR/deflate64/test.sfx" "$WORK_DIR/deflate64/archive.zip"
unzip_case deflate64 "$WORK_DIR/deflate64/test.sfx"

head -c 3000 /dev/zero | tr '\0' 'x' >"$WORK_DIR/cut.txt"
touch -d @1700000000 "$WORK_DIR/cut.txt"
(cd "$WORK_DIR" && zip -q -0 cut.zip cut.txt)
head -c -40 "$WORK_DIR/cut.zip" >"$WORK_DIR/cut-short.zip"
craft_sfx "$WORK_DIR/cut.sfx" "$WORK_DIR/cut-short.zip" --no-probe
unzip_case cut-short "$WORK_DIR/cut.sfx"

# --- existing files ---------------------------------------------------------
mkdir -p "$WORK_DIR/tree/sub"
echo "new first" >"$WORK_DIR/tree/first.txt"
echo "new second" >"$WORK_DIR/tree/sub/second.txt"
touch -d @1700000000 "$WORK_DIR/tree/first.txt" "$WORK_DIR/tree/sub/second.txt"
(cd "$WORK_DIR/tree" && zip -q -r ../tree.zip first.txt sub)
make_sfx "$WORK_DIR/tree.sfx" "$WORK_DIR/tree.zip"

existing() {  # existing CASE: the unzip-to folder with old copies of both files
    mkdir -p "$WORK_DIR/$1/out/sub"
    echo "old first" >"$WORK_DIR/$1/out/first.txt"
    echo "old second" >"$WORK_DIR/$1/out/sub/second.txt"
    touch -d @1600000000 "$WORK_DIR/$1/out/first.txt" "$WORK_DIR/$1/out/sub/second.txt"
}
existing overwrite-silently
unzip_case overwrite-silently "$WORK_DIR/tree.sfx"
existing overwrite-yes
unzip_case overwrite-yes "$WORK_DIR/tree.sfx" "check 102 0" "answer yes" "answer yes"
existing overwrite-no
unzip_case overwrite-no "$WORK_DIR/tree.sfx" "check 102 0" "answer no" "answer yes"
# A question with a long path (205 characters) holds it whole, and the
# question after it.
long_folder191=$(printf 'p%.0s' {1..191})
mkdir -p "$WORK_DIR/overwrite-long-path/out/$long_folder191"
echo "old" >"$WORK_DIR/overwrite-long-path/out/$long_folder191/first.txt"
crafted_case overwrite-long-path "[{\"name\": \"$long_folder191/first.txt\", \"data\": \"new\"}]" "check 102 0" "answer yes"
existing overwrite-cancel
unzip_case overwrite-cancel "$WORK_DIR/tree.sfx" "check 102 0" "answer cancel"
# The host honours the read-only attribute itself, as DOS does: the file is
# kept whoever runs the program, root included.
read_only_case() {
    existing read-only
    chmod 444 "$WORK_DIR/read-only/out/first.txt"
    unzip_case read-only "$tree_sfx"
}
tree_sfx="$WORK_DIR/tree.sfx"
read_only_case
as_unprivileged read_only_case
# Links in the unzip-to folder: a link where a file goes (to a file outside,
# or dangling) or a hard link to a file outside is an existing file, and
# writing replaces the name with a new file, never what it leads to; a link to a folder on the way below the unzip
# folder is never followed: its file cannot be created. Run as an
# unprivileged user, whom root's rights do not help.
links_case() {  # links_case NAME [SCRIPT LINES...]
    local dir="$WORK_DIR/$1"
    mkdir -p "$dir/out" "$dir/elsewhere/sub"
    echo "outside" >"$dir/elsewhere/x.txt"
    touch -d @1600000000 "$dir/elsewhere/x.txt"
    ln -s ../elsewhere/x.txt "$dir/out/x.txt"
    ln -s ../elsewhere/new.txt "$dir/out/dangling.txt"
    ln -s ../elsewhere/sub "$dir/out/sub"
    echo "outside too" >"$dir/elsewhere/t.txt"
    touch -d @1600000000 "$dir/elsewhere/t.txt"
    ln "$dir/elsewhere/t.txt" "$dir/out/hard.txt"
    crafted_case "$1" '[{"name": "hard.txt", "data": "new h"}, {"name": "x.txt", "data": "new x"},
        {"name": "dangling.txt", "data": "new d"}, {"name": "sub/in.txt", "data": "in sub"}]' "${@:2}"
}
links_silently() { links_case links-silently; }
links_asked() { links_case links-asked "check 102 0" "answer yes" "answer no" "answer yes"; }
as_unprivileged links_silently
as_unprivileged links_asked
# A folder where the file should go: the file cannot be created.
mkdir -p "$WORK_DIR/target-is-folder/out/first.txt"
unzip_case target-is-folder "$WORK_DIR/tree.sfx"

# --- a target that a running program has mapped as code ---------------------
mkdir -p "$WORK_DIR/in-use-src/bin"
echo "a new program" >"$WORK_DIR/in-use-src/bin/sleeper"
echo "a neighbour" >"$WORK_DIR/in-use-src/bin/other.txt"
touch -d @1700000000 "$WORK_DIR/in-use-src/bin/"*
make_sfx "$WORK_DIR/in-use.sfx" "$WORK_DIR/in-use-src"
# The program is a copy of sleep, left out of the golden file and compared
# with sleep itself: it is never written over. Windows 4.0 (0x0004) makes no
# in-use check: the POSIX host puts a new file in the name (the running
# program's own file stays as it is), Windows refuses to replace it. On
# Windows the program is a Windows one (SLEEPER), run under wine, which
# marks when it runs.
sleep_program=/bin/sleep
! on_windows || sleep_program=$SLEEPER
for case in ok:ok:0x5F03 cancel:cancel:0x0A03 unchecked:ok:0x0004; do
    IFS=: read -r name answer version <<<"$case"
    dir="$WORK_DIR/in-use-$name"
    mkdir -p "$dir/out/bin"
    cp "$sleep_program" "$dir/out/bin/sleeper"
    if on_windows; then
        "${SFX_RUN[@]}" "$dir/out/bin/sleeper" 60 "$dir/sleeper.started" &
        sleeper=$!
        for _ in $(seq 100); do
            [[ -e $dir/sleeper.started ]] && break
            sleep 0.2
        done
    else
        "$dir/out/bin/sleeper" 60 &
        sleeper=$!
    fi
    SFX_WINVER=$version HIDE_FILE=bin/sleeper unzip_case "in-use-$name" "$WORK_DIR/in-use.sfx" "answer $answer"
    if on_windows || [[ $name != unchecked ]]; then
        cmp -s "$sleep_program" "$dir/out/bin/sleeper" || fail "in-use-$name: the running program was written over"
    else
        # Unchecked on POSIX, the name takes a new file; the running
        # program's own file is untouched.
        cmp -s "$sleep_program" "/proc/$sleeper/exe" || fail "in-use-$name: the running program was written over"
    fi
    kill "$sleeper"
    wait "$sleeper" || true
done

# --- a write that falls short ----------------------------------------------
# A file size limit makes the write fail: the program ignores SIGXFSZ, so
# the write returns short instead of killing the process, and the outcome
# is the write error's message and exit code.
# Windows has no file size limit, and under one wine's own server fails.
if on_windows; then
    echo "skip write-short: no file size limit on Windows"
    exit 0
fi
mkdir -p "$WORK_DIR/big"
head -c 200000 /dev/urandom >"$WORK_DIR/big/big.dat"
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big"
mkdir -p "$WORK_DIR/write-short"
printf 'set 106 out\npress 1\n' >"$WORK_DIR/write-short/script"
(cd "$WORK_DIR/write-short" && ulimit -f 64 && EXPECT_EXIT=50 run_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/write-short/transcript.jsonl" \
    <"$WORK_DIR/write-short/script")
expect_golden extraction/write-short <(outcome "$WORK_DIR/write-short" | cut -f1)
echo "ok write-short"
# The same over an old copy of the file: it stays whole, and no new file is
# left beside it.
mkdir -p "$WORK_DIR/write-short-existing/out"
head -c 100000 /dev/urandom >"$WORK_DIR/write-short-existing/out/big.dat"
old_sum=$(md5sum <"$WORK_DIR/write-short-existing/out/big.dat")
(cd "$WORK_DIR/write-short-existing" && ulimit -f 64 && EXPECT_EXIT=50 run_sfx "$WORK_DIR/big.sfx" \
    "$WORK_DIR/write-short-existing/transcript.jsonl" <"$WORK_DIR/write-short/script")
[[ $(md5sum <"$WORK_DIR/write-short-existing/out/big.dat") == "$old_sum" ]] ||
    fail "write-short-existing: the old file changed"
[[ $(ls -A "$WORK_DIR/write-short-existing/out") == big.dat ]] ||
    fail "write-short-existing: $(ls -A "$WORK_DIR/write-short-existing/out")"
echo "ok write-short-existing"
