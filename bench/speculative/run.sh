#!/bin/bash
# Builds the speculative decode experiment (Release) in build-bench (or
# $SFX_BENCH_BUILD), checks it against the program's decoder on made and
# damaged streams and the inflate fuzz corpus, then times both on one text
# file of 500 MiB (BENCH_BIG_MB) deflated by zip -6, made here on tmpfs and
# removed afterwards.
#   bench/speculative/run.sh [THREADS...]      (default: 1 2 4 8)
# BENCH_CPUS (default 4-11) are the cores the timed runs are pinned to,
# BENCH_ROUNDS (default 7) the rounds of interleaved runs, BENCH_MUTATIONS
# (default 20000) the damaged inputs of the check.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SFX_BENCH_BUILD:-$root/build-bench}
work=${BENCH_DIR:-/dev/shm/sfx-bench-speculative}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target speculative_inflate -j6 >/dev/null
program=$build/bench/speculative_inflate
threads=("$@")
[[ ${#threads[@]} -gt 0 ]] || threads=(1 2 4 8)
. "$root/bench/corpora.sh"

"$program" mutate 1 "${BENCH_MUTATIONS:-20000}" "$root"/fuzz/corpus/*

mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
make_big_file "$work/big.txt" "${BENCH_BIG_MB:-500}"
(cd "$work" && zip -q -6 big.zip big.txt && rm big.txt)
echo "$(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
taskset -c "${BENCH_CPUS:-4-11}" "$program" bench "$work/big.zip" "${threads[@]}" --rounds "${BENCH_ROUNDS:-7}"
