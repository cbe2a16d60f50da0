#!/usr/bin/env bash
# Start-up of a one-file archive: the stubs given (default: the Release
# stub of this tree) and unzipsfx, each behind the same one-file archive
# (one 6-byte text file, zip), unzipped with -q -d into a fresh folder.
# ROUNDS rounds (default 10) of one hyperfine run over all of them (RUNS
# runs each, default 100, after 20 warm-ups), so that they take turns as
# the machine's load changes; pinned to core CORE (default 7). Prints each
# one's median and minimum over all runs and the ratio of medians to
# unzipsfx, then each one's system calls (strace -c) and, where perf is
# there, its page faults (the software event: faults taken one at a time).
#
#   bench/startup.sh [STUB...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mksfx=${MKSFX:-$here/build/Release/mksfx}
stubs=()
for stub in "${@:-$here/build/Release/sfxstub}"; do
    stubs+=("$(realpath "$stub")")
done
for tool in hyperfine unzipsfx zip strace taskset python3; do
    command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src
printf 'hello\n' >src/a.txt
(cd src && zip -q ../one.zip a.txt)
cat "$(command -v unzipsfx)" one.zip >unzipsfx.sfx
zip -qA unzipsfx.sfx
chmod +x unzipsfx.sfx
names=()
for i in "${!stubs[@]}"; do
    "$mksfx" one.zip --stub "${stubs[$i]}" -o "ours$i.sfx" >/dev/null
    names+=("ours$i.sfx")
done
names+=(unzipsfx.sfx)

commands=()
for name in "${names[@]}"; do
    commands+=(-n "$name" "./$name -q -d out")
done
for ((round = 0; round < ${ROUNDS:-10}; ++round)); do
    taskset -c "${CORE:-7}" hyperfine -N --warmup 20 --runs "${RUNS:-100}" --prepare "rm -rf out" \
        --export-json "round$round.json" "${commands[@]}" >/dev/null 2>&1
done
python3 - "$work" "${names[@]}" <<'PY'
import glob, json, statistics, sys
work, names = sys.argv[1], sys.argv[2:]
times = {name: [] for name in names}
for path in glob.glob(work + "/round*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]].extend(result["times"])
peer = statistics.median(times["unzipsfx.sfx"])
print("| stub | median, ms | min, ms | median / unzipsfx |")
print("|---|---:|---:|---:|")
for name in names:
    median = statistics.median(times[name])
    print(f"| {name} | {median * 1000:.3f} | {min(times[name]) * 1000:.3f} | {median / peer:.2f} |")
PY
for name in "${names[@]}"; do
    rm -rf out
    strace -c -o "$name.strace" "./$name" -q -d out >/dev/null 2>&1
    line="$name: $(stat -c %s "$name") bytes, $(awk '/total/ {print $4}' "$name.strace") system calls"
    if command -v perf >/dev/null; then
        rm -rf out
        perf stat -x, -e page-faults -o "$name.perf" "./$name" -q -d out >/dev/null 2>&1
        line+=", $(awk -F, '/page-faults/ {print $1}' "$name.perf") page faults"
    fi
    echo "$line"
done
