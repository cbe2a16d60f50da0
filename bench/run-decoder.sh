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
results=$(mktemp "${TMPDIR:-/tmp}/decoder-results.XXXXXX")
trap 'rm -f "$data" "$results"' EXIT
tar -cf - /usr/include /usr/share/doc 2>/dev/null | head -c 150000000 >"$data" || true
echo "data: $(wc -c <"$data") bytes; $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
# Fifteen runs of each benchmark in random order, so that a change in the
# machine's load falls on all of them alike. Each run is listed; then, per
# benchmark, the median and the best throughput of its runs (on a shared
# machine other work only ever slows a run down), and the ratios of ours
# to zlib and to libdeflate on both.
SFX_BENCH_DATA=$data "$build/bench/decoder_bench" --benchmark_min_time=0.3 \
    --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true "$@" | tee "$results"
awk '
    # A run: a name without an aggregate suffix, and its throughput in MiB/s.
    $1 !~ /_(mean|median|stddev|cv)$/ && match($0, /bytes_per_second=[0-9.]+[kMG]/) {
        rate = substr($0, RSTART + 17, RLENGTH - 18)
        unit = substr($0, RSTART + RLENGTH - 1, 1)
        rate *= unit == "G" ? 1024 : unit == "k" ? 1 / 1024 : 1
        runs[$1] = runs[$1] " " rate
        if (rate > best[$1]) best[$1] = rate
    }
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        printf "\n%-28s %14s %14s\n", "benchmark", "median MiB/s", "best MiB/s"
        for (name in runs) {
            middle[name] = median(runs[name])
            printf "%-28s %14.0f %14.0f\n", name, middle[name], best[name] | "sort"
        }
        close("sort")
        for (level = 6; level <= 9; level += 3) {
            ours = "OurInflate/level" level; zlib = "ZlibInflate/level" level; lib = "LibdeflateInflate/level" level
            if ((ours in runs) && (zlib in runs) && (lib in runs))
                printf "level %d: ours/zlib %.2fx median, %.2fx best; ours/libdeflate %.2fx median, %.2fx best\n",
                    level, middle[ours] / middle[zlib], best[ours] / best[zlib],
                    middle[ours] / middle[lib], best[ours] / best[lib]
        }
        split("stage2048 whole", pieces, " ")
        for (i = 1; i <= 2; i++) {
            ours = "OurCrc/" pieces[i]; zlib = "ZlibCrc/" pieces[i]
            if ((ours in runs) && (zlib in runs))
                printf "CRC-32 %s: ours/zlib %.2fx median, %.2fx best\n", pieces[i],
                    middle[ours] / middle[zlib], best[ours] / best[zlib]
        }
    }' "$results"
