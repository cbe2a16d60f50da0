#!/bin/sh
# Builds the decoder's fuzz target with clang and libFuzzer, runs it over
# the saved corpus, then fuzzes for a short while (SFX_FUZZ_SECONDS, 45 by
# default). New inputs go to a scratch directory; the saved corpus is only
# read. Exits non-zero when a run finds a fault.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SFX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${SFX_FUZZ_SECONDS:-45}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_FUZZ=ON -DSFX_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target inflate_fuzz -j8 >/dev/null
fuzzer=$build/fuzz/inflate_fuzz
scratch=$(mktemp -d "${TMPDIR:-/tmp}/inflate-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -runs=0 "$root/fuzz/corpus"
"$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=10 -print_final_stats=1 \
    "$scratch" "$root/fuzz/corpus"
