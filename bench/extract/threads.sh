#!/usr/bin/env bash
# The unzip on several threads: the self-extractor's command line with -T 1,
# -T 2 and -T 8 beside unzip -qo, bsdtar -xf, 7z x and cp -r of the tree
# itself, every tool of one corpus and one output in one hyperfine run,
# output on tmpfs and on this machine's disk; then the same runs held to two
# cores (taskset -c BENCH_TWO), where -T's default gives two threads. For
# each corpus and output: wall and CPU time, ours / fastest peer and ours /
# cp -r, within one hyperfine run.
#
#   bench/extract/threads.sh [BUILD_DIR]     (default build/Release)
#
# The corpora (BENCH_CORPORA, default "mixed stored tiny big"), as
# bench/extract/run.sh makes them (BENCH_MB, BENCH_FILES, BENCH_TINY,
# BENCH_BIG_MB). BENCH_RUNS (default 5) runs of every tool after a warm-up;
# BENCH_CPUS (default 0-7) the cores of the eight-thread runs, BENCH_TWO
# (default 0,1) those of the two-core runs; BENCH_DIR (default
# /tmp/sfx-bench-threads) for the corpora, BENCH_OUT (default
# /dev/shm/sfx-bench-threads-out) and BENCH_DISK_OUT (default
# /tmp/sfx-bench-threads-out, on the disk) for the output. Every run starts
# after a sync, so that none pays for the write-back of the one before.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build/Release}" && pwd)
work=${BENCH_DIR:-/tmp/sfx-bench-threads}
shm=${BENCH_OUT:-/dev/shm/sfx-bench-threads-out}
disk=${BENCH_DISK_OUT:-/tmp/sfx-bench-threads-out}
cpus=${BENCH_CPUS:-0-7}
two=${BENCH_TWO:-0,1}
runs=${BENCH_RUNS:-5}
corpora=${BENCH_CORPORA:-mixed stored tiny big}

for tool in hyperfine unzip bsdtar 7z zip taskset python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $build/mksfx && -x $build/sfxstub ]] || { echo "build $build first" >&2; exit 1; }
. "$here/bench/corpora.sh"

# One text file of BENCH_BIG_MB MiB (default 500): the headers of
# /usr/include over and over.
make_big_tree() {
    local dir=$1 bytes=$((${BENCH_BIG_MB:-500} * 1024 * 1024))
    mkdir -p "$dir"
    find /usr/include -name '*.h' -type f -readable | LC_ALL=C sort | xargs cat >"$work/headers.txt"
    while cat "$work/headers.txt"; do :; done 2>/dev/null | head -c "$bytes" >"$dir/big.txt" || true
    rm -f "$work/headers.txt"
}

rm -rf "$work"
mkdir -p "$work"
for corpus in $corpora; do
    case $corpus in
    mixed | stored) [[ -d $work/mixed.tree ]] || make_mixed_tree "$work/mixed.tree" "$work/all.list" ;;
    tiny) make_tiny_tree "$work/tiny.tree" "${BENCH_TINY:-65000}" ;;
    big) make_big_tree "$work/big.tree" ;;
    *) echo "unknown corpus: $corpus" >&2; exit 1 ;;
    esac
    tree=$work/$corpus.tree
    level=6
    [[ $corpus != stored ]] || { tree=$work/mixed.tree; level=0; }
    (cd "$tree" && zip -q -r "-$level" "$work/$corpus.zip" .)
    "$build/mksfx" "$work/$corpus.zip" -o "$work/$corpus.sfx" >/dev/null
    ln -sfn "$tree" "$work/$corpus.copy"
    echo "corpus $corpus: $(unzip -Z1 "$work/$corpus.zip" | wc -l) entries," \
        "$(($(du -sb -L "$tree" | cut -f1) / 1048576)) MiB, $(($(stat -c %s "$work/$corpus.zip") / 1048576)) MiB zipped"
done
echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "outputs: tmpfs $(stat -f -c %T "$(dirname "$shm")"), disk $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$(dirname "$disk")")"

# The command of a tool unzipping corpus into out.
command_of() {
    local tool=$1 corpus=$2 out=$3 zip=$work/$2.zip
    case $tool in
    T*) echo "$work/$corpus.sfx -q --no-run -o -d $out -T ${tool#T}" ;;
    default) echo "$work/$corpus.sfx -q --no-run -o -d $out" ;;
    unzip) echo "unzip -qo $zip -d $out" ;;
    bsdtar) echo "bsdtar -xf $zip -C $out" ;;
    7z) echo "7z x -y -bso0 -bsp0 -o$out $zip" ;;
    cp) echo "cp -r $work/$corpus.copy/. $out" ;;
    esac
}

# lane CORES TOOLS...: every corpus and output, one hyperfine run each.
lane() {
    local cores=$1 name=$2
    shift 2
    for corpus in $corpora; do
        for out in "$shm" "$disk"; do
            local label=tmpfs
            [[ $out == "$disk" ]] && label=disk
            named=()
            for tool in "$@"; do named+=(-n "$tool" "$(command_of "$tool" "$corpus" "$out")"); done
            echo "$name, $corpus, $label"
            taskset -c "$cores" hyperfine --warmup 1 --runs "$runs" --style none -N \
                --prepare "sh -c 'rm -rf $out && mkdir -p $out && sync'" "${named[@]}" \
                --export-json "$work/$name.$corpus.$label.json" >/dev/null
        done
    done
}
lane "$cpus" eight T1 T2 T8 unzip bsdtar 7z cp
lane "$two" two T1 default unzip bsdtar 7z cp
rm -rf "$shm" "$disk"

python3 - "$work" "$corpora" <<'PY'
import json, sys
work, corpora = sys.argv[1], sys.argv[2].split()
peers = ("unzip", "bsdtar", "7z")
for lane, ours, title in (("eight", ("T1", "T2", "T8"), "eight cores"),
                          ("two", ("T1", "default"), "two cores (taskset), -T's default: 2 threads")):
    print(f"\n{title}: wall time, mean of the runs; CPU time (user + system) in brackets")
    print("| corpus | output | ours | seconds (CPU) | / fastest peer | / cp -r | fastest peer, s | cp -r, s |")
    print("|---|---|---|---|---|---|---|---|")
    for corpus in corpora:
        for out in ("tmpfs", "disk"):
            results = {r["command"]: r for r in json.load(open(f"{work}/{lane}.{corpus}.{out}.json"))["results"]}
            fastest = min(peers, key=lambda p: results[p]["mean"])
            peer, copy = results[fastest]["mean"], results["cp"]["mean"]
            for tool in ours:
                r = results[tool]
                name = "-T " + tool[1:] if tool.startswith("T") else "default"
                print(f"| {corpus} | {out} | {name} | {r['mean']:.3f} ({r['user'] + r['system']:.3f}) | "
                      f"{r['mean'] / peer:.2f} | {r['mean'] / copy:.2f} | {fastest} {peer:.3f} | {copy:.3f} |")
PY

# The corpora take several GB: only the measurements stay.
rm -rf "$work"/*.tree "$work"/*.zip "$work"/*.sfx "$work"/*.copy
