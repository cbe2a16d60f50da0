#!/usr/bin/env bash
# Times whole extractions of several kinds of archive, all made at run time
# (nothing is committed): the self-extractor unzipped headless into tmpfs,
# against unzip -qo, bsdtar -xf, 7z x and unzipsfx (the same archive behind
# /usr/bin/unzipsfx, made by its manual's recipe: cat unzipsfx x.zip > x.sfx;
# zip -A x.sfx), every tool of a corpus in one hyperfine run; then the
# system calls per entry (strace -c -f) of ours, bsdtar and unzip, and the
# peak memory of the self-extractor.
#
#   bench/extract/run.sh [BUILD_DIR]     (default build/Release)
#
# The corpora (BENCH_CORPORA, default all of them, in this order):
#   mixed     real files of this machine (copies of /usr/share and /usr/lib,
#             each at most 8 MiB) until at least BENCH_MB MiB (default 320)
#             in at least BENCH_FILES files (default 12000), zip -6
#   stored    the same tree, zip -0
#   tiny      BENCH_TINY files (default 65000) of 1 to 1024 bytes of text
#             (pieces of this machine's headers) in folders of 1000, zip -6
#   big       one text file of BENCH_BIG_MB MiB (default 500), the headers of
#             /usr/include over and over, zip -6
#   tiny100k  100,000 such files, made by mksfx from the folder (zip -r for
#             the peers); left out when mksfx refuses it
#
# BENCH_ROUNDS (default 3) hyperfine runs of each corpus, each BENCH_RUNS
# (default 5) runs of every tool after a warm-up; the ratios ours / peer are
# taken within one hyperfine run, then their median and spread over the
# rounds. Everything runs on one core, BENCH_CPU (default 3): the machine
# is shared, and other work only ever slows a run down. BENCH_DIR (default
# /tmp/sfx-bench) holds the corpora (about 8 GB while it runs; only the
# measurements stay), BENCH_OUT (default /dev/shm/sfx-bench-out) receives
# every extraction.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build/Release}" && pwd)
work=${BENCH_DIR:-/tmp/sfx-bench}
out=${BENCH_OUT:-/dev/shm/sfx-bench-out}
cpu=${BENCH_CPU:-3}
rounds=${BENCH_ROUNDS:-3}
corpora=${BENCH_CORPORA:-mixed stored tiny big tiny100k}

for tool in hyperfine unzip unzipsfx bsdtar 7z zip strace taskset python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $build/mksfx && -x $build/sfxstub ]] || { echo "build $build first" >&2; exit 1; }
. "$here/bench/corpora.sh"

# The mixed tree, and its first quarter apart, for the peak memory.
make_tree() {
    make_mixed_tree "$work/mixed.tree" "$work/all.list"
    head -n $(($(wc -l <"$work/all.list") / 4)) "$work/all.list" >"$work/quarter.list"
    copy_listed "$work/quarter.tree" "$work/quarter.list"
}

# A folder holding one text file of the given size in MiB (make_big_file).
make_big_tree() {
    mkdir -p "$1"
    make_big_file "$1/big.txt" "$2"
}

# Makes name.zip (zip with the given level, from tree), name.sfx (ours, by
# mksfx from the zip, or from the tree itself when asked) and name.usfx.
make_archives() {
    local name=$1 tree=$2 level=$3 from=${4:-zip}
    (cd "$tree" && zip -q -r "-$level" "$work/$name.zip" .)
    if [[ $from == tree ]]; then
        "$build/mksfx" "$tree" -o "$work/$name.sfx" >/dev/null || return 1
    else
        "$build/mksfx" "$work/$name.zip" -o "$work/$name.sfx" >/dev/null || return 1
    fi
    cat "$(command -v unzipsfx)" "$work/$name.zip" >"$work/$name.usfx"
    chmod +x "$work/$name.usfx"
    if ! zip -q -A "$work/$name.usfx" 2>/dev/null; then
        # zip -A cannot adjust an archive with Zip64 records.
        echo "$name: zip -A refuses the archive; no unzipsfx peer"
        rm -f "$work/$name.usfx"
    fi
}

rm -rf "$work"
mkdir -p "$work"
printf 'set 106 %s\npress 1\n' "$out" >"$work/script"
made=()
for corpus in $corpora; do
    case $corpus in
    mixed | stored)
        [[ -d $work/mixed.tree ]] || make_tree
        if [[ $corpus == mixed ]]; then
            make_archives mixed "$work/mixed.tree" 6
            make_archives quarter "$work/quarter.tree" 6
        else
            make_archives stored "$work/mixed.tree" 0
        fi
        ;;
    tiny)
        make_tiny_tree "$work/tiny.tree" "${BENCH_TINY:-65000}"
        make_archives tiny "$work/tiny.tree" 6
        ;;
    big)
        make_big_tree "$work/big.tree" "${BENCH_BIG_MB:-500}"
        make_archives big "$work/big.tree" 6
        ;;
    tiny100k)
        make_tiny_tree "$work/tiny100k.tree" 100000
        if ! make_archives tiny100k "$work/tiny100k.tree" 6 tree; then
            echo "tiny100k: mksfx refuses 100,000 entries; left out"
            continue
        fi
        ;;
    *) echo "unknown corpus: $corpus" >&2; exit 1 ;;
    esac
    made+=("$corpus")
    entries=$(unzip -Z1 "$work/$corpus.zip" 2>/dev/null | wc -l)
    echo "$entries" >"$work/$corpus.entries"
    bytes=$(unzip -Zt "$work/$corpus.zip" 2>/dev/null | awk '{ print $3 }')
    echo "corpus $corpus: $entries entries, $((bytes / 1024 / 1024)) MiB unpacked," \
        "$(($(stat -c %s "$work/$corpus.zip") / 1024 / 1024)) MiB zipped"
done

# One hyperfine run of every tool on a corpus, pinned to one core.
time_corpus() {
    local corpus=$1 json=$2 zip=$work/$1.zip usfx=()
    [[ -x $work/$corpus.usfx ]] && usfx=(-n unzipsfx "$work/$corpus.usfx -qo -d $out")
    taskset -c "$cpu" hyperfine --warmup 1 --runs "${BENCH_RUNS:-5}" --export-json "$json" --style none \
        --prepare "rm -rf $out && mkdir -p $out" \
        -n sfx "SFX_SCRIPT=$work/script SFX_TRANSCRIPT=/dev/null $work/$corpus.sfx" \
        -n unzip "unzip -qo $zip -d $out" \
        -n bsdtar "bsdtar -xf $zip -C $out" \
        -n 7z "7z x -y -bso0 -bsp0 -o$out $zip" \
        "${usfx[@]}" >/dev/null
}
for round in $(seq "$rounds"); do
    for corpus in "${made[@]}"; do
        echo "round $round: $corpus"
        time_corpus "$corpus" "$work/$corpus.$round.json"
    done
done

# System calls per entry: strace -c -f of one extraction by each tool. The
# counts do not depend on timing, so the extractions run side by side, each
# into a folder of its own.
count_calls() {
    local corpus=$1 tool=$2 zip=$work/$1.zip into=$out.$1.$2
    rm -rf "$into" && mkdir -p "$into"
    case $tool in
    sfx) printf 'set 106 %s\npress 1\n' "$into" >"$work/script.$corpus"
        env SFX_SCRIPT="$work/script.$corpus" SFX_TRANSCRIPT=/dev/null strace -c -f -o "$work/$corpus.$tool.strace" "$work/$corpus.sfx" ;;
    unzip) strace -c -f -o "$work/$corpus.$tool.strace" unzip -qo "$zip" -d "$into" ;;
    bsdtar) strace -c -f -o "$work/$corpus.$tool.strace" bsdtar -xf "$zip" -C "$into" ;;
    esac
    rm -rf "$into"
}
for corpus in "${made[@]}"; do
    for tool in sfx bsdtar unzip; do
        count_calls "$corpus" "$tool" &
    done
done
wait

# Peak resident memory of the self-extractor on every corpus (and on the
# mixed tree's first quarter).
peak_corpora=("${made[@]}")
[[ " ${made[*]} " == *" mixed "* ]] && peak_corpora+=(quarter)
for corpus in "${peak_corpora[@]}"; do
    rm -rf "$out" && mkdir -p "$out"
    env SFX_SCRIPT="$work/script" SFX_TRANSCRIPT=/dev/null /usr/bin/time -v "$work/$corpus.sfx" 2>"$work/$corpus.time"
done
rm -rf "$out"

python3 - "$work" "$rounds" "${made[@]}" <<'PY'
import json, re, statistics, sys
work, rounds, corpora = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
peers = ("bsdtar", "unzip", "7z", "unzipsfx")

def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"

# Per round, each tool's mean wall time, and its mean CPU time (user and
# system): on a loaded machine a run also waits for its core, which the
# wall time counts and the CPU time does not.
def rounds_of(corpus, measure):
    for r in range(1, rounds + 1):
        results = json.load(open(f"{work}/{corpus}.{r}.json"))["results"]
        yield {x["command"]: measure(x) for x in results}

measures = (("wall time", lambda x: x["mean"]), ("CPU time, user + system", lambda x: x["user"] + x["system"]))
for title, measure in measures:
    print(f"\n{title}, ours / peer, median (spread) of {rounds} hyperfine runs; ours in seconds")
    print("| corpus | ours, s | / bsdtar | / unzip | / 7z | / unzipsfx | / fastest peer |")
    print("|---|---|---|---|---|---|---|")
    for corpus in corpora:
        ratios = {peer: [] for peer in peers + ("fastest",)}
        ours = []
        for means in rounds_of(corpus, measure):
            ours.append(means["sfx"])
            present = [p for p in peers if p in means]
            for peer in present:
                ratios[peer].append(means["sfx"] / means[peer])
            ratios["fastest"].append(means["sfx"] / min(means[p] for p in present))
        cells = [spread(ratios[p]) if ratios[p] else "n/a" for p in peers + ("fastest",)]
        print(f"| {corpus} | {statistics.median(ours):.3f} | " + " | ".join(cells) + " |")

def calls(corpus, tool):
    per = {}
    for line in open(f"{work}/{corpus}.{tool}.strace"):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            per[fields[-1]] = int(fields[3])
    return per

print("\nsystem calls per entry (strace -c -f), the total and the most frequent")
print("| corpus | entries | tool | all | most frequent |")
print("|---|---|---|---|---|")
for corpus in corpora:
    entries = int(open(f"{work}/{corpus}.entries").read())
    for tool in ("sfx", "bsdtar", "unzip"):
        per = calls(corpus, tool)
        top = sorted(per.items(), key=lambda kv: -kv[1])[:6]
        listed = ", ".join(f"{name} {n / entries:.2f}" for name, n in top)
        print(f"| {corpus} | {entries} | {tool} | {sum(per.values()) / entries:.2f} | {listed} |")

print("\npeak resident memory of the self-extractor")
for corpus in corpora + (["quarter"] if "mixed" in corpora else []):
    text = open(f"{work}/{corpus}.time").read()
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)
    print(f"{corpus}: {peak} KiB")
PY

# The corpora take several GB: only the measurements stay.
rm -rf "$work"/*.tree "$work"/*.zip "$work"/*.sfx "$work"/*.usfx
