#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer, runs each over its saved
# corpus and the hostile corpus's seeds (tests/e2e/hostile_cases.py), then
# fuzzes each for a short while (SFX_FUZZ_SECONDS, 30 by default). New
# inputs go to scratch directories; the saved corpora are only read. Exits
# non-zero when a run finds a fault.
#
#   decoder  inflate_fuzz  fuzz/corpus
#   stub     stub_fuzz     fuzz/corpus-stub
#   mksfx    mksfx_fuzz    fuzz/corpus-mksfx
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SFX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${SFX_FUZZ_SECONDS:-30}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target inflate_fuzz stub_fuzz mksfx_fuzz -j8 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sfx-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/seeds-stub" "$scratch/seeds-mksfx"
python3 "$root/tests/e2e/hostile_cases.py" seeds "$scratch/seeds-stub" "$scratch/seeds-mksfx"

# fuzz TARGET SAVED SEEDS [OPTIONS...]
fuzz() {
    target=$1 saved=$2 seeds=$3
    shift 3
    mkdir -p "$scratch/new-$target"
    echo "== $target" >&2
    "$build/fuzz/$target" -runs=0 "$@" "$saved" $seeds
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" \
        "$scratch/new-$target" "$saved" $seeds
}

fuzz inflate_fuzz "$root/fuzz/corpus" "" -max_len=70000 -timeout=10
fuzz stub_fuzz "$root/fuzz/corpus-stub" "$scratch/seeds-stub" -max_len=70000 -timeout=10 \
    -malloc_limit_mb=64 -rss_limit_mb=1024
fuzz mksfx_fuzz "$root/fuzz/corpus-mksfx" "$scratch/seeds-mksfx" -max_len=70000 -timeout=10 \
    -malloc_limit_mb=64 -rss_limit_mb=1024
