#!/usr/bin/env bash
# Archives made by other ZIP tools become self-extractors that those tools
# still read without a warning, whose stub walk reaches the end record, and
# whose --info lists every entry. One tree, zipped by each producer.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

TREE=$W/tree
mkdir -p "$TREE/docs/deep" "$TREE/empty"
echo "hello" > "$TREE/readme.txt"
: > "$TREE/docs/zero.txt"
seq 1 20000 > "$TREE/docs/deep/numbers.txt"
head -c 50000 /dev/urandom > "$TREE/noise.bin"

# Each producer writes $W/NAME.zip from the tree.
(cd "$TREE" && zip -q -r "$W/infozip.zip" .)
(cd "$TREE" && zip -q -r - . | cat > "$W/infozip_pipe.zip")
(cd "$TREE" && 7z a -tzip -bso0 -bsp0 "$W/7z.zip" .)
bsdtar --format zip -cf "$W/bsdtar.zip" -C "$TREE" .
(cd "$TREE" && jar cf "$W/jar.zip" .)
python3 - "$TREE" "$W" <<'PY'
import io, os, sys, zipfile
tree, w = sys.argv[1], sys.argv[2]

class Unseekable(io.RawIOBase):
    """A pipe-like file: zipfile must then write data descriptors."""
    def __init__(self, raw): self.raw = raw
    def writable(self): return True
    def write(self, b): return self.raw.write(b)

def add_tree(z):
    for folder, dirs, files in sorted(os.walk(tree)):
        dirs.sort()
        for name in dirs + sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, tree))

with zipfile.ZipFile(f"{w}/python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    add_tree(z)
with open(f"{w}/python_stream.zip", "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        add_tree(z)
for streamed in ("python_stream", "infozip_pipe"):
    with zipfile.ZipFile(f"{w}/{streamed}.zip") as z:
        assert any(i.flag_bits & 8 for i in z.infolist()), f"{streamed} has no data descriptors"
PY

# The files of a tree, each with its checksum: what the stub extracts is
# compared by this (it makes no empty folders).
file_sums() {
    (cd "$1" && find . -type f ! -path './META-INF/*' -print0 | sort -z | xargs -0 md5sum)
}
file_sums "$TREE" > "$W/tree.sums"
headless_env

producers=(infozip infozip_pipe 7z bsdtar jar python python_stream)
for stub in "${STUBS[@]}"; do
    for producer in "${producers[@]}"; do
        input=$W/$producer.zip sfx=$W/$producer.exe
        "$MKSFX" --stub "$stub" "$input" -o "$sfx" --folder 'C:\UNZIPPED' || fail "$producer: mksfx failed"
        [[ -x $sfx ]] || fail "$producer: the self-extractor is not executable"

        unzip -t "$sfx" > "$W/unzip.txt" 2>&1 || fail "$producer: unzip -t failed: $(cat "$W/unzip.txt")"
        ! grep -qi warning "$W/unzip.txt" || fail "$producer: unzip -t warns: $(cat "$W/unzip.txt")"

        "$MKSFX" --info "$sfx" > "$W/info.txt" || fail "$producer: --info reports a fault: $(cat "$W/info.txt")"
        for line in "header check: ok" "end record probe: ok" "forward walk: ok" 'folder: C:\UNZIPPED'; do
            grep -qxF "$line" "$W/info.txt" || fail "$producer: --info lacks \"$line\""
        done
        # The entries --info lists are those of the input, in its order.
        sed -n '/^entries:/,$p' "$W/info.txt" | tail -n +3 | awk '{print $NF}' > "$W/listed.txt"
        unzip -Z1 "$input" > "$W/expected.txt"
        diff "$W/expected.txt" "$W/listed.txt" > /dev/null || fail "$producer: --info lists other entries"

        # What unzip extracts from the self-extractor is the tree (and jar's manifest).
        rm -rf "$W/out" && mkdir "$W/out"
        unzip -q "$sfx" -d "$W/out"
        diff -r -x META-INF "$TREE" "$W/out" || fail "$producer: the extracted tree differs"
        # Python reads it too, without a data descriptor left.
        python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None
assert not any(i.flag_bits & 8 for i in z.infolist())' "$sfx" || fail "$producer: zipfile rejects it"

        # The real stub unzips every file of it.
        if [[ $stub != "$FAKE_STUB" ]]; then
            rm -rf "$W/stub_out"
            printf 'set 106 %s\npress 1\n' "$W/stub_out" |
                SFX_SCRIPT=- SFX_TRANSCRIPT="$W/transcript.jsonl" timeout 120 "$sfx" || fail "$producer: the stub failed"
            file_sums "$W/stub_out" | diff "$W/tree.sums" - || fail "$producer: the stub unzipped other files"
        fi
    done
done
echo "mksfx producers: ok"
