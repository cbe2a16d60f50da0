#!/usr/bin/env bash
# Two builds of the self-extractor on the tiny corpus, side by side in one
# hyperfine run, pinned to one core: each unzips into a fresh folder (new
# targets), then over a folder that holds every file already (existing
# targets, which are replaced). Usage:
#   bench/extract/paired.sh BEFORE_STUB AFTER_STUB
# BENCH_TINY (default 65000) files, BENCH_RUNS (default 10) runs of each,
# BENCH_CPU (default 3), BENCH_DIR (default /tmp/sfx-bench-paired) for the
# corpus, BENCH_OUT (default /dev/shm/sfx-bench-paired-out) for the output;
# the system calls of one unzip of each (strace -c -f) follow.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
before=$1 after=$2
work=${BENCH_DIR:-/tmp/sfx-bench-paired}
out=${BENCH_OUT:-/dev/shm/sfx-bench-paired-out}
cpu=${BENCH_CPU:-3}
runs=${BENCH_RUNS:-10}
mksfx=${MKSFX:-$here/build/Release/mksfx}
. "$here/bench/corpora.sh"

mkdir -p "$work"
[[ -d $work/tiny.tree ]] || make_tiny_tree "$work/tiny.tree" "${BENCH_TINY:-65000}"
(cd "$work/tiny.tree" && zip -qr -6 "$work/tiny.zip" .)
"$mksfx" --stub "$before" "$work/tiny.zip" -o "$work/before.sfx" >/dev/null
"$mksfx" --stub "$after" "$work/tiny.zip" -o "$work/after.sfx" >/dev/null
printf 'set 106 %s\npress 1\n' "$out" >"$work/script"
run() { echo "SFX_SCRIPT=$work/script SFX_TRANSCRIPT=/dev/null $work/$1.sfx"; }

echo "new targets:"
taskset -c "$cpu" hyperfine --warmup 1 --runs "$runs" --style basic \
    --prepare "rm -rf $out && mkdir -p $out" \
    -n before "$(run before)" -n after "$(run after)"
echo "existing targets:"
taskset -c "$cpu" hyperfine --warmup 1 --runs "$runs" --style basic \
    --prepare "rm -rf $out && cp -r $work/tiny.tree $out" \
    -n before "$(run before)" -n after "$(run after)"

for build in before after; do
    for targets in new existing; do
        rm -rf "$out"
        if [[ $targets == new ]]; then mkdir -p "$out"; else cp -r "$work/tiny.tree" "$out"; fi
        env SFX_SCRIPT="$work/script" SFX_TRANSCRIPT=/dev/null \
            strace -c -f -o "$work/$build.$targets.strace" "$work/$build.sfx"
        echo "$build, $targets targets:"
        awk -v entries="$(find "$work/tiny.tree" -type f | wc -l)" '
            $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { calls[$NF] = $4; total += $4 }
            END { printf "  %.2f calls an entry:", total / entries
                  for (name in calls) if (calls[name] / entries >= 0.05) printf " %s %.2f", name, calls[name] / entries
                  print "" }' "$work/$build.$targets.strace"
    done
done
rm -rf "$out"
