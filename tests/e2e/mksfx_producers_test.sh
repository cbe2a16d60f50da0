#!/usr/bin/env bash
# Archives made by other ZIP tools (the Debian ones of bench/producers:
# Info-ZIP, zipalign, advzip, 7z, bsdtar, jar, the JDK's zip file system,
# Python, Perl) become self-extractors that those tools still read without
# a warning, whose stub walk reaches the end record, whose --info lists
# every entry, and whose stub unzips what unzip unzips from the archive.
# One tree, zipped by each producer.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"
PRODUCERS=$E2E_DIR/../../bench/producers

TREE=$W/tree
"$PRODUCERS/make-tree.sh" "$TREE"
"$PRODUCERS/make-archives.sh" "$TREE" "$W/zips" 2> "$W/skipped.txt"
[[ ! -s $W/skipped.txt ]] || fail "producers missing (./install-deps installs them): $(cat "$W/skipped.txt")"
mapfile -t producers < "$W/zips/made.txt"
for streamed in python_stream infozip_pipe; do
    python3 -c 'import sys, zipfile
assert any(i.flag_bits & 8 for i in zipfile.ZipFile(sys.argv[1]).infolist())' "$W/zips/$streamed.zip" ||
        fail "$streamed has no data descriptors"
done
headless_env

for stub in "${STUBS[@]}"; do
    for producer in "${producers[@]}"; do
        input=$W/zips/$producer.zip sfx=$W/$producer.exe
        "$MKSFX" -q --stub "$stub" "$input" -o "$sfx" --folder 'C:\UNZIPPED' 2> "$W/mksfx.txt" ||
            fail "$producer: mksfx failed: $(cat "$W/mksfx.txt")"
        [[ -x $sfx ]] || fail "$producer: the self-extractor is not executable"

        unzip -t "$sfx" > "$W/unzip.txt" 2>&1 || fail "$producer: unzip -t failed: $(cat "$W/unzip.txt")"
        ! grep -qi warning "$W/unzip.txt" || fail "$producer: unzip -t warns: $(cat "$W/unzip.txt")"

        "$MKSFX" --info "$sfx" > "$W/info.txt" || fail "$producer: --info reports a fault: $(cat "$W/info.txt")"
        for line in "header check: ok" "end record probe: ok" "forward walk: ok" 'folder: C:\UNZIPPED'; do
            grep -qxF "$line" "$W/info.txt" || fail "$producer: --info lacks \"$line\""
        done
        # The entries --info lists are those unzip lists, as many as the
        # input's (whose names unzip may misread), in their order.
        sed -n '/^entries:/,$p' "$W/info.txt" | tail -n +3 | awk '{print $NF}' > "$W/listed.txt"
        unzip -Z1 "$sfx" | diff - "$W/listed.txt" > /dev/null || fail "$producer: --info lists other entries"
        [[ $(unzip -Z1 "$input" | wc -l) == $(wc -l < "$W/listed.txt") ]] || fail "$producer: entries are lost"

        # What unzip extracts from the self-extractor is the tree (and jar's manifest).
        rm -rf "$W/out" && mkdir "$W/out"
        unzip -q "$sfx" -d "$W/out"
        diff -r -x META-INF "$TREE" "$W/out" || fail "$producer: the extracted tree differs"
        # Python reads it too, without a data descriptor left.
        python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None
assert not any(i.flag_bits & 8 for i in z.infolist())' "$sfx" || fail "$producer: zipfile rejects it"

        # The real stub unzips what unzip unzips from the archive; 7z and
        # bsdtar read its self-extractor.
        if [[ $stub != "$FAKE_STUB" ]]; then
            result=$(SFXSTUB=$stub "$PRODUCERS/check-sfx.sh" "$input" "$W/check") || true
            [[ $result == ok* ]] || fail "$producer: $result"
        fi
    done
done
echo "mksfx producers: ok"
