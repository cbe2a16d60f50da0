#!/usr/bin/env bash
# The unzip on several threads against the one on one thread: for every
# case of the hostile corpus (hostile_cases.py), every case of
# threads_cases.py and the corpora made here (a mixed tree deflated and
# stored, many tiny files), each of -d into a new folder, -d -n and -d -o
# over a tree that is there already, -t and -l gives with -T 4 exactly what
# it gives with -T 1: standard output, standard error, the exit code, and
# the tree (names, kinds, modes, sizes, the files' times, bytes). The cases
# of threads_large_cases.py, whose one large entry is decoded in chunks on
# several threads, are compared on -d and -t. E2E_THREADS sets the
# number of threads (4). Under wine, where each run starts wine, only
# threads_cases.py and the mixed tree (a smaller one) are compared.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup
threads=${E2E_THREADS:-4}

sfx="$WORK_DIR/sfx"
mkdir -p "$sfx"
on_windows || python3 "$E2E_DIR/hostile_cases.py" sfx "$SFXSTUB" "$sfx"
python3 "$E2E_DIR/threads_cases.py" "$SFXSTUB" "$sfx"
on_windows || python3 "$E2E_DIR/threads_large_cases.py" "$SFXSTUB" "$sfx"
mixed_files=240 tiny_files=3000
! on_windows || mixed_files=60 tiny_files=0

# The corpora: files of the sizes around the stages, runs and windows,
# text that deflates and noise that does not, in a few folders; and 3,000
# tiny files.
python3 - "$WORK_DIR/mixed" "$WORK_DIR/tiny" "$mixed_files" "$tiny_files" <<'PYTHON'
import os, random, sys
random.seed(25)
words = b"walk entry stage window chunk run worker queue block match".split()
def text(size):
    out = bytearray()
    while len(out) < size:
        out += random.choice(words) + random.choice((b" ", b" ", b"\n"))
    return bytes(out[:size])
sizes = [0, 1, 2047, 2048, 2049, 32767, 32768, 32769, 65535, 65536, 65537, 131072, 300000, 1500000]
mixed, tiny = int(sys.argv[3]), int(sys.argv[4])
for i in range(mixed):
    folder = os.path.join(sys.argv[1], "d%d" % (i % 7), "e%d" % (i % 3))
    os.makedirs(folder, exist_ok=True)
    size = sizes[i % len(sizes)] if i < mixed // 2 else random.randrange(0, 200000)
    data = text(size) if i % 3 else random.randbytes(size)
    open(os.path.join(folder, "f%03d.%s" % (i, "txt" if i % 3 else "bin")), "wb").write(data)
for i in range(tiny):
    folder = os.path.join(sys.argv[2], "t%d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "%04d.txt" % i), "wb").write(text(random.randrange(1, 1025)))
PYTHON
make_sfx "$sfx/corpus-mixed.sfx" "$WORK_DIR/mixed"
(( tiny_files == 0 )) || make_sfx "$sfx/corpus-tiny.sfx" "$WORK_DIR/tiny"
if command -v zip >/dev/null; then
    (cd "$WORK_DIR/mixed" && zip -qr -0 "$WORK_DIR/stored.zip" .)
    make_sfx "$sfx/corpus-stored.sfx" "$WORK_DIR/stored.zip"
fi
if ! on_windows; then
    # Files of Unix modes, deflated and stored, then an entry whose CRC-32
    # is wrong, then one the walk never reaches.
    python3 - "$WORK_DIR/late-stop.zip" <<'PYTHON'
import sys, zipfile
entries = [("run.sh", 0o755, b"echo walk\n" * 30000, zipfile.ZIP_DEFLATED),
           ("keep/read-only.txt", 0o444, b"read only", zipfile.ZIP_STORED),
           ("keep/noise.bin", 0o640, bytes(range(256)) * 1200, zipfile.ZIP_STORED),
           ("bad.txt", 0o644, b"these bytes do not match their CRC-32", zipfile.ZIP_STORED),
           ("after.txt", 0o644, b"never written", zipfile.ZIP_STORED)]
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for name, mode, data, method in entries:
        info = zipfile.ZipInfo(name, (2026, 12, 24, 10, 30, 0))
        info.create_system, info.external_attr, info.compress_type = 3, (0o100000 | mode) << 16, method
        archive.writestr(info, data)
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"these bytes")
data[at] ^= 0x20
open(sys.argv[1], "wb").write(data)
PYTHON
    craft_sfx "$sfx/late-stop.sfx" "$WORK_DIR/late-stop.zip"
    # The command after the unzip (in the unzip folder) sums what it reads.
    mkdir -p "$WORK_DIR/run-after"
    python3 -c "import sys; open(sys.argv[1], 'w').write('walk entry\n' * 150000)" "$WORK_DIR/run-after/big.txt"
    echo small >"$WORK_DIR/run-after/small.txt"
    make_sfx "$sfx/run-after.sfx" "$WORK_DIR/run-after" --run "md5sum big.txt small.txt"
fi

# What a run shows and leaves: its output, its exit code, and the tree of
# its case's folder but for the run's own files.
outcome() {
    echo "exit $(cat code)"
    echo "--- stdout"
    cat stdout
    echo "--- stderr"
    cat stderr
    echo "--- tree"
    # A folder's time, and that of a file the unzip stopped in, is the
    # run's own: "now".
    find . -mindepth 1 -not -name stdout -not -name stderr -not -name code \
        \( -type d -printf '%P\t%y\t%m\n' -o -printf '%P\t%y\t%m\t%s\t%T@\n' \) |
        awk -F'\t' -v OFS='\t' -v since="$since" 'NF == 5 { $5 = $5 >= since ? "now" : strftime("%F %T", $5, 1) } 1' |
        LC_ALL=C sort
    echo "--- bytes"
    find . -mindepth 1 -type f -not -name stdout -not -name stderr -not -name code -print0 |
        LC_ALL=C sort -z | xargs -0r md5sum
}

# run_case DIR THREADS OPTION...: runs the case's self-extractor in DIR
# (made afresh from DIR.before, when there is one) and gives its outcome.
run_case() {
    local dir=$1 count=$2
    shift 2
    rm -rf "$dir"
    if [[ -d $dir.before ]]; then
        cp -a "$dir.before" "$dir"
    else
        mkdir -p "$dir"
    fi
    (cd "$dir" && {
        set +e
        timeout 60 "${SFX_RUN[@]}" "$program" -T "$count" "$@" >stdout 2>stderr
        echo $? >code
        set -e
        outcome
    })
}

compared=0
since=$(date +%s)
for program in "$sfx"/*.sfx; do
    name=$(basename "$program" .sfx)
    modes=("-d out" "-t")
    before="$WORK_DIR/runs/$name/over.before"
    mkdir -p "$before"
    if [[ $name != large-* ]]; then
        modes+=("-n -d out" "-o -d out" "-l")
        # A tree there already: what one thread unzips, every other file
        # cut short, the rest as unzipped.
        (cd "$before" && timeout 60 "${SFX_RUN[@]}" "$program" -T 1 -q -d out >/dev/null 2>&1 || true)
        i=0
        while IFS= read -r -d '' file; do
            (( i++ % 2 )) || : >"$file"
        done < <(find "$before" -type f -print0 | LC_ALL=C sort -z)
    fi
    for options in "${modes[@]}"; do
        dir="$WORK_DIR/runs/$name/${options// /_}"
        rm -rf "$dir.before"
        [[ $options != -[no]* ]] || cp -a "$before" "$dir.before"
        # shellcheck disable=SC2086
        one=$(run_case "$dir" 1 $options)
        # shellcheck disable=SC2086
        many=$(run_case "$dir" "$threads" $options)
        diff -u <(echo "$one") <(echo "$many") >"$dir.diff" ||
            fail "$name $options: -T $threads differs from -T 1 ($dir.diff)"
        rm -rf "$dir" "$dir.before" "$dir.diff"
        compared=$((compared + 1))
    done
    rm -rf "$WORK_DIR/runs/$name"
done

# limited_case DIR THREADS LIMIT [OUT]: the mixed corpus unzipped from DIR
# into OUT (DIR/out) under the ulimit LIMIT ("-f 400": the file size limit
# in KiB; "-n 12": the descriptors); the outcome of an OUT elsewhere is
# that of its copy in DIR.
limited_case() {
    local dir=$1 count=$2 limit=$3 out=${4:-out}
    rm -rf "$dir" "$out"
    mkdir -p "$dir"
    (cd "$dir" && {
        set +e
        # shellcheck disable=SC2086
        (ulimit $limit && exec timeout 60 "$sfx/corpus-mixed.sfx" -T "$count" -o -d "$out") >stdout 2>stderr
        echo $? >code
        set -e
        [[ $out == out ]] || { cp -a "$out" out && rm -rf "$out"; }
        outcome
    })
}
# compare_limited LABEL RUN LIMIT EXIT [OUT]: limited_case on 1 and on
# $threads threads in runs/RUN alike, and the unzip ended with EXIT.
compare_limited() {
    local label=$1 dir="$WORK_DIR/runs/$2" limit=$3 code=$4 out=${5:-}
    one=$(limited_case "$dir" 1 "$limit" $out)
    many=$(limited_case "$dir" "$threads" "$limit" $out)
    diff -u <(echo "$one") <(echo "$many") >"$dir.diff" ||
        fail "$label: -T $threads differs from -T 1 ($dir.diff)"
    grep -q "^exit $code\$" <<<"$many" || fail "$label: the unzip did not end with exit $code"
    rm -rf "$dir" "$dir.diff"
    compared=$((compared + 1))
}
if ! on_windows; then
    # The file size limit: a file that would pass it is refused at its
    # reservation, and then at its write, as on one thread.
    compare_limited "the file size limit" size-limit "-f 400" 50
    # Few descriptors: the files in flight on writers hold theirs, which an
    # open that finds the table full waits for. Not with a sanitizer's
    # stub: its check of an object's dynamic type reads the object through
    # a pipe, which a full table refuses, and then reports a sound object
    # as broken (on one thread too).
    if grep -qa __ubsan_handle_dynamic_type_cache_miss "$SFXSTUB"; then
        echo "skip: few descriptors (a sanitizer's stub needs descriptors of its own)"
    else
        compare_limited "few descriptors" descriptors "-n 12" 0
    fi
    # A full file system: a small tmpfs of our own (root only).
    mount_point="$WORK_DIR/small-tmpfs"
    mkdir -p "$mount_point"
    if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=2m tmpfs "$mount_point" 2>/dev/null; then
        trap 'umount "$mount_point" 2>/dev/null || true' EXIT
        compare_limited "a full file system" full "-f unlimited" 50 "$mount_point/out"
        umount "$mount_point"
        trap - EXIT
    else
        echo "skip: a full file system (mounting a small tmpfs needs root)"
    fi
fi
echo "ok: $compared runs alike on 1 and $threads threads"
