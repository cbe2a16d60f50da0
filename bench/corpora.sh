# The trees the benchmarks work on, made at run time from this machine's
# files (nothing is committed); sourced by bench/extract/run.sh,
# bench/mksfx/run.sh and bench/speculative/run.sh, so that all measure the
# same corpora.

# make_mixed_tree DIR LIST: regular files of /usr/share and /usr/lib of at
# most 8 MiB, in path order, until at least BENCH_MB MiB (default 320) in
# at least BENCH_FILES files (default 12000), copied under DIR with their
# paths; LIST receives the files' paths, one a line.
make_mixed_tree() {
    local dir=$1 list=$2
    find /usr/share /usr/lib -type f -size -8M -readable -printf '%s\t%p\n' 2>/dev/null | LC_ALL=C sort -k2 |
        awk -F'\t' -v files="${BENCH_FILES:-12000}" -v bytes="$((${BENCH_MB:-320} * 1024 * 1024))" '
            { print $2; n++; total += $1 } n >= files && total >= bytes { exit }' >"$list" || true
    [[ -s $list ]] || { echo "no files found for the corpus" >&2; exit 1; }
    copy_listed "$dir" "$list"
}

# copy_listed DIR LIST: the files that LIST names, copied under DIR with
# their paths.
copy_listed() {
    mkdir -p "$1"
    (cd "$1" && tr '\n' '\0' <"$2" | xargs -0 cp --parents -t . 2>/dev/null || true)
}

# make_tiny_tree DIR COUNT: COUNT files of 1 to 1024 bytes cut from the
# machine's headers, in folders of 1000, the same for the same count.
make_tiny_tree() {
    python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
pool = bytearray()
for base, _, names in sorted(os.walk("/usr/include")):
    for name in sorted(names):
        if name.endswith(".h") and len(pool) < 8 << 20:
            try:
                pool += open(os.path.join(base, name), "rb").read()
            except OSError:
                pass
rng = random.Random(16)
for i in range(count):
    folder = os.path.join(root, f"d{i // 1000:03d}")
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    size = rng.randint(1, 1024)
    at = rng.randrange(len(pool) - size)
    with open(os.path.join(folder, f"f{i:06d}.txt"), "wb") as f:
        f.write(pool[at:at + size])
PY
}

# make_big_file FILE MIB: one text file of MIB MiB, the headers of
# /usr/include over and over (each turn lies far outside the 32 KiB window
# of the one before).
make_big_file() {
    local file=$1 bytes=$(($2 * 1024 * 1024))
    find /usr/include -name '*.h' -type f -readable | LC_ALL=C sort | xargs cat >"$file.headers"
    while cat "$file.headers"; do :; done 2>/dev/null | head -c "$bytes" >"$file" || true
    rm -f "$file.headers"
}
