#!/bin/sh
# Builds the decoder benchmark (Release) and runs it on a tar of this
# machine's headers and documentation, made here and removed afterwards.
#   bench/run-decoder.sh [benchmark options, e.g. --benchmark_filter=Crc]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SFX_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target decoder_bench -j8 >/dev/null
data=$(mktemp "${TMPDIR:-/tmp}/decoder-bench.XXXXXX")
trap 'rm -f "$data"' EXIT
tar -cf - /usr/include /usr/share/doc 2>/dev/null | head -c 150000000 >"$data" || true
echo "data: $(wc -c <"$data") bytes; $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
# Nine runs of each benchmark in random order, so that a change in the
# machine's load falls on all of them alike; the medians are the figures.
SFX_BENCH_DATA=$data "$build/bench/decoder_bench" --benchmark_min_time=0.3 \
    --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@"
