#!/bin/sh
# Source-based coverage of a fuzz target over a corpus: builds the targets
# with clang's coverage instrumentation (in build-fuzz-coverage), runs TARGET
# once over each input of the CORPUS folders, and prints the line, branch
# and function coverage of src/archive, src/startup, src/state and
# src/inflate (and of tools/mksfx, for the target that holds it).
#
#   fuzz/coverage.sh stub_fuzz fuzz/corpus-stub [MORE_CORPUS...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
shift
build=${SFX_COVERAGE_BUILD:-$root/build-fuzz-coverage}
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSFX_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "$target" -j8 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sfx-coverage.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
LLVM_PROFILE_FILE="$scratch/run.profraw" "$build/fuzz/$target" -runs=0 -rss_limit_mb=4096 "$@" \
    >/dev/null 2>&1
llvm-profdata merge -sparse "$scratch/run.profraw" -o "$scratch/run.profdata"
llvm-cov report "$build/fuzz/$target" -instr-profile="$scratch/run.profdata" \
    "$root/src/archive" "$root/src/startup" "$root/src/state" "$root/src/inflate" "$root/tools/mksfx"
