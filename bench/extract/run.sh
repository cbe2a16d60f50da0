#!/usr/bin/env bash
# Times a whole extraction: a self-extractor made from real files of this
# machine (copies of /usr/share and /usr/lib, made at run time, never
# committed), unzipped headless into tmpfs, against unzip -qo, bsdtar -xf
# and 7z x in one hyperfine run; then the peak memory of the self-extractor
# on the whole archive and on a quarter of it.
#
#   bench/extract/run.sh [BUILD_DIR]     (default build/Release)
#
# BENCH_MB (default 320) and BENCH_FILES (default 12000) set the least size
# and count of the corpus; BENCH_DIR (default /tmp/sfx-bench) holds it, and
# BENCH_OUT (default /dev/shm/sfx-bench-out) receives every extraction.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/Release}
work=${BENCH_DIR:-/tmp/sfx-bench}
out=${BENCH_OUT:-/dev/shm/sfx-bench-out}
least_bytes=$((${BENCH_MB:-320} * 1024 * 1024))
least_files=${BENCH_FILES:-12000}

for tool in hyperfine unzip bsdtar 7z zip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $build/mksfx && -x $build/sfxstub ]] || { echo "build $build first" >&2; exit 1; }

# The corpus: regular files of at most 8 MiB, taken in a fixed order until
# both the size and the count are reached.
corpus() {
    local files=$1 bytes=$2 list=$3
    find /usr/share /usr/lib -type f -size -8M -readable -printf '%s\t%p\n' 2>/dev/null | LC_ALL=C sort -k2 |
        awk -F'\t' -v files="$files" -v bytes="$bytes" '
            { print $2; n++; total += $1 } n >= files && total >= bytes { exit }' >"$list" || true
    [[ -s $list ]] || { echo "no files found for the corpus" >&2; exit 1; }
}

rm -rf "$work"
mkdir -p "$work/src" "$work/quarter"
corpus "$least_files" "$least_bytes" "$work/all.list"
head -n $(($(wc -l <"$work/all.list") / 4)) "$work/all.list" >"$work/quarter.list"
for part in all quarter; do
    dir="$work/src"
    [[ $part == quarter ]] && dir="$work/quarter"
    (cd "$dir" && tr '\n' '\0' <"$work/$part.list" | xargs -0 cp --parents -t . 2>/dev/null || true)
    (cd "$dir" && zip -q -r -6 "$work/$part.zip" .)
    "$build/mksfx" "$work/$part.zip" -o "$work/$part.sfx" >/dev/null
done
files=$(unzip -Z1 "$work/all.zip" | grep -vc '/$')
bytes=$(du -sb "$work/src" | cut -f1)
echo "corpus: $files files, $((bytes / 1024 / 1024)) MiB unpacked, $(($(stat -c %s "$work/all.zip") / 1024 / 1024)) MiB zipped"

printf 'set 106 %s\npress 1\n' "$out" >"$work/script"
sfx_run() {
    echo "SFX_SCRIPT=$work/script SFX_TRANSCRIPT=/dev/null $work/$1.sfx"
}

hyperfine --warmup 1 --runs "${BENCH_RUNS:-5}" --export-json "$work/hyperfine.json" \
    --prepare "rm -rf $out && mkdir -p $out" \
    -n sfx "$(sfx_run all)" \
    -n unzip "unzip -qo $work/all.zip -d $out" \
    -n bsdtar "bsdtar -xf $work/all.zip -C $out" \
    -n 7z "7z x -y -bso0 -bsp0 -o$out $work/all.zip"

python3 - "$work/hyperfine.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
sfx = results["sfx"]
for other in ("unzip", "bsdtar", "7z"):
    print(f"sfx / {other}: {sfx / results[other]:.2f}  ({sfx:.3f} s against {results[other]:.3f} s)")
PY

for part in quarter all; do
    rm -rf "$out" && mkdir -p "$out"
    env SFX_SCRIPT="$work/script" SFX_TRANSCRIPT=/dev/null /usr/bin/time -v "$work/$part.sfx" 2>"$work/$part.time"
    echo "peak memory, $part: $(awk -F': ' '/Maximum resident/ { print $2 }' "$work/$part.time") KiB"
done
rm -rf "$out"
