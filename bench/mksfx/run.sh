#!/usr/bin/env bash
# mksfx against zip: the time and size of a self-extractor made from a
# folder (mksfx at several --level values) beside zip -r of the same folder
# at -6 (its default) and -9, all in one hyperfine run pinned to one core,
# for each corpus; then mksfx's peak memory (GNU time's maximum resident
# set) from the mixed folder and from a ZIP archive of it, and from an
# archive of one large file.
#
#   bench/mksfx/run.sh [BUILD_DIR]     (default build/Release)
#
# The corpora (BENCH_CORPORA, default "mixed tiny"):
#   mixed  regular files of this machine (/usr/share, /usr/lib), each
#          at most 8 MiB, taken in path order until at least BENCH_MB MiB
#          (default 320) in at least BENCH_FILES files (default 12000)
#          (bench/corpora.sh, as bench/extract uses)
#   tiny   100,000 files of 1 to 1024 bytes of text (pieces of this
#          machine's headers) in folders of 1000
# The peak memory is measured on the mixed corpus.
# BENCH_LEVELS (default "6 8 9") are the mksfx levels timed, BENCH_RUNS
# (default 3) the runs of each after a warm-up, BENCH_CPU (default 3) the
# core, BENCH_DIR (default /tmp/sfx-bench-mksfx) the scratch folder,
# BENCH_BIG_MB (default 1024) the size of the one large file.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build/Release}" && pwd)
work=${BENCH_DIR:-/tmp/sfx-bench-mksfx}
cpu=${BENCH_CPU:-3}
levels=${BENCH_LEVELS:-6 8 9}
for tool in hyperfine zip taskset python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $build/mksfx && -x $build/sfxstub ]] || { echo "build $build first" >&2; exit 1; }
mkdir -p "$work"
. "$here/bench/corpora.sh"

make_mixed() { make_mixed_tree "$1" "$work/mixed.list"; }
make_tiny() { make_tiny_tree "$1" 100000; }

# Time: every command of a corpus in one hyperfine run, on one core; size:
# the archives written once more (a self-extractor's archive is what
# follows its header).
compare() {
    local corpus=$1 tree=$work/$1.tree
    [[ -d $tree ]] || "make_$corpus" "$tree"
    echo "$corpus: $(find "$tree" -type f | wc -l) files, $(du -sm --apparent-size "$tree" | cut -f1) MiB"
    local commands=()
    for level in $levels; do
        commands+=("$build/mksfx --level $level $tree -o $work/level$level.sfx")
    done
    commands+=("cd $tree && zip -q -r -6 $work/zip6.zip . && rm $work/zip6.zip"
               "cd $tree && zip -q -r -9 $work/zip9.zip . && rm $work/zip9.zip")
    taskset -c "$cpu" hyperfine --warmup 1 --runs "${BENCH_RUNS:-3}" --export-json "$work/time.json" \
        --style basic "${commands[@]}" >/dev/null
    (cd "$tree" && rm -f "$work/zip6.zip" "$work/zip9.zip" && zip -q -r -6 "$work/zip6.zip" . &&
        zip -q -r -9 "$work/zip9.zip" .)
    python3 - "$work" "$levels" "$build/mksfx" <<'PY'
import json, os, re, statistics, subprocess, sys
work, levels, mksfx = sys.argv[1], sys.argv[2].split(), sys.argv[3]
results = json.load(open(f"{work}/time.json"))["results"]
def median(i):
    return statistics.median(results[i]["times"])
def archive_size(sfx):
    info = subprocess.run([mksfx, "--info", sfx], capture_output=True, text=True).stdout
    header = int(re.search(r"^header length: (\d+)$", info, re.M).group(1))
    return os.path.getsize(sfx) - header
sizes = [archive_size(f"{work}/level{l}.sfx") for l in levels]
sizes += [os.path.getsize(f"{work}/zip6.zip"), os.path.getsize(f"{work}/zip9.zip")]
names = [f"mksfx --level {l}" for l in levels] + ["zip -r -6", "zip -r -9"]
zip6, zip9 = median(len(levels)), sizes[-1]
print(f"{'':18} {'time s':>8} {'/ zip -6':>9} {'archive MB':>11} {'/ zip -9':>9}")
for i, name in enumerate(names):
    print(f"{name:18} {median(i):8.2f} {median(i) / zip6:9.2f} {sizes[i] / 1e6:11.2f} {sizes[i] / zip9:9.3f}")
PY
}

for corpus in ${BENCH_CORPORA:-mixed tiny}; do
    compare "$corpus"
done

# Peak memory (maximum resident set, KiB).
tree=$work/mixed.tree
[[ -d $tree ]] || make_mixed "$tree"
(cd "$tree" && rm -f "$work/mixed.zip" && zip -q -r -6 "$work/mixed.zip" .)
if [[ ! -f $work/big.zip ]]; then
    head -c "$((${BENCH_BIG_MB:-1024} << 20))" /dev/urandom > "$work/big.bin"
    (cd "$work" && zip -q -0 big.zip big.bin && rm big.bin)
fi
peak() {
    /usr/bin/time -f %M "$build/mksfx" "$@" -o "$work/peak.sfx" 2>&1 >/dev/null | tail -n 1
}
echo "peak memory of mksfx (KiB): folder $(peak "$tree"), its zip -6 archive $(peak "$work/mixed.zip")" \
    "($(($(stat -c %s "$work/mixed.zip") >> 20)) MiB), one stored file of ${BENCH_BIG_MB:-1024} MiB $(peak "$work/big.zip")"
rm -f "$work"/level*.sfx "$work/peak.sfx"
