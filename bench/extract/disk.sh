#!/usr/bin/env bash
# The mixed tree (zip -6) unzipped onto this machine's disk and onto tmpfs:
# two builds of the self-extractor beside unzip -qo, bsdtar -xf and 7z x,
# all tools of one output in one hyperfine run, pinned to one core; then
# the voluntary context switches of each (/usr/bin/time -v, the median of
# three runs), which count the waits on the disk, and the system calls per
# entry of both builds on the disk (strace -c -f). Usage:
#   bench/extract/disk.sh BEFORE_STUB AFTER_STUB
# BENCH_RUNS (default 5) runs of each tool after a warm-up, BENCH_CPU
# (default 3), BENCH_DIR (default /tmp/sfx-bench-disk) for the corpus,
# BENCH_DISK_OUT (default /tmp/sfx-bench-disk-out, which must lie on the
# disk) and BENCH_OUT (default /dev/shm/sfx-bench-disk-out) for the output;
# BENCH_MB and BENCH_FILES as for bench/extract/run.sh. Every run starts
# after a sync, so that no tool pays for the write-back of the one before.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
before=$1 after=$2
work=${BENCH_DIR:-/tmp/sfx-bench-disk}
disk=${BENCH_DISK_OUT:-/tmp/sfx-bench-disk-out}
shm=${BENCH_OUT:-/dev/shm/sfx-bench-disk-out}
cpu=${BENCH_CPU:-3}
runs=${BENCH_RUNS:-5}
mksfx=${MKSFX:-$here/build/Release/mksfx}
. "$here/bench/corpora.sh"

mkdir -p "$work"
[[ -d $work/mixed.tree ]] || make_mixed_tree "$work/mixed.tree" "$work/all.list"
[[ -f $work/mixed.zip ]] || (cd "$work/mixed.tree" && zip -q -r -6 "$work/mixed.zip" .)
"$mksfx" --stub "$before" "$work/mixed.zip" -o "$work/before.sfx" >/dev/null
"$mksfx" --stub "$after" "$work/mixed.zip" -o "$work/after.sfx" >/dev/null
echo "mounts: disk $(findmnt -no SOURCE,FSTYPE,OPTIONS -T "$(dirname "$disk")"); tmpfs: $(stat -f -c %T "$(dirname "$shm")")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The command of a tool unzipping into out.
command_of() {
    local tool=$1 out=$2
    case $tool in
    before | after) echo "$work/$tool.sfx -q --no-run -d $out" ;;
    unzip) echo "unzip -qo $work/mixed.zip -d $out" ;;
    bsdtar) echo "bsdtar -xf $work/mixed.zip -C $out" ;;
    7z) echo "7z x -y -bso0 -bsp0 -o$out $work/mixed.zip" ;;
    esac
}
tools=(before after bsdtar 7z unzip)

# The name of an output in the records: disk or tmpfs.
label() { [[ $1 == "$disk" ]] && echo disk || echo tmpfs; }

for out in "$disk" "$shm"; do
    echo "output in $out ($(label "$out")):"
    named=()
    for tool in "${tools[@]}"; do named+=(-n "$tool" "$(command_of "$tool" "$out")"); done
    taskset -c "$cpu" hyperfine --warmup 1 --runs "$runs" --style basic -N \
        --prepare "sh -c 'rm -rf $out && mkdir -p $out && sync'" "${named[@]}" \
        --export-json "$work/$(label "$out").json" | grep -E '^(Benchmark|  Time|    )' || true
done

echo "voluntary context switches, median of 3 runs (wall seconds beside):"
for out in "$disk" "$shm"; do
    for tool in "${tools[@]}"; do
        for _ in 1 2 3; do
            rm -rf "$out" && mkdir -p "$out" && sync
            # shellcheck disable=SC2046
            taskset -c "$cpu" /usr/bin/time -v $(command_of "$tool" "$out") 2>"$work/time.txt" >/dev/null
            awk -F': ' '/Voluntary context switches/ { v = $2 } /Elapsed \(wall/ { w = $2 }
                END { print v, w }' "$work/time.txt"
        done | sort -n | sed -n 2p | awk -v t="$tool" -v o="$(label "$out")" '{ printf "  %s %s: %s (%s)\n", o, t, $1, $2 }'
    done
done

echo "system calls per entry on the disk (strace -c -f):"
entries=$(find "$work/mixed.tree" -type f | wc -l)
for build in before after; do
    rm -rf "$disk" && mkdir -p "$disk"
    # shellcheck disable=SC2046
    strace -c -f -o "$work/$build.strace" $(command_of "$build" "$disk") >/dev/null
    awk -v entries="$entries" -v build="$build" '
        $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { calls[$NF] = $4; total += $4 }
        END { printf "  %s: %.2f calls an entry:", build, total / entries
              for (name in calls) if (calls[name] / entries >= 0.05) printf " %s %.2f", name, calls[name] / entries
              print "" }' "$work/$build.strace"
done
rm -rf "$disk" "$shm"

python3 - "$work" disk tmpfs <<'PY'
import json, sys
work, outs = sys.argv[1], sys.argv[2:]
print("\nwall time (mean of the runs), ratios within one hyperfine run")
for out in outs:
    results = {r["command"]: r for r in json.load(open(f"{work}/{out}.json"))["results"]}
    peers = {name: results[name]["mean"] for name in ("bsdtar", "7z", "unzip")}
    fastest = min(peers, key=peers.get)
    cells = []
    for build in ("before", "after"):
        r = results[build]
        cells.append(f"{build} {r['mean']:.3f} s (CPU {r['user'] + r['system']:.3f}), "
                     f"{r['mean'] / peers[fastest]:.2f} of {fastest}")
    print(f"{out}: " + "; ".join(cells) +
          f"; after/before {results['after']['mean'] / results['before']['mean']:.2f}; peers " +
          ", ".join(f"{n} {t:.3f}" for n, t in peers.items()))
PY
