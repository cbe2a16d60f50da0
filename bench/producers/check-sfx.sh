#!/usr/bin/env bash
# check-sfx.sh INPUT WORK: makes the self-extractor WORK/out.sfx of the ZIP
# archive INPUT with mksfx ($MKSFX) and the stub ($SFXSTUB), then checks that
# unzip -t, 7z t and bsdtar -tf accept it without a warning, and that the
# stub's unzip (-d) writes the very files and folders that unzip writes from
# INPUT. Prints one line: "ok" (exit 0), "refused: WHY" (mksfx refused the
# archive, exit 1) or "FAIL: WHY" (exit 2).
set -uo pipefail
INPUT=$1 WORK=$2
: "${MKSFX:?MKSFX must name mksfx}" "${SFXSTUB:?SFXSTUB must name the stub}"
rm -rf "$WORK" && mkdir -p "$WORK"
SFX=$WORK/out.sfx
failed() {
    echo "FAIL: $*"
    exit 2
}

if ! "$MKSFX" -q --stub "$SFXSTUB" "$INPUT" -o "$SFX" > "$WORK/mksfx.txt" 2>&1; then
    echo "refused: $(head -n 2 "$WORK/mksfx.txt" | sed "s|$INPUT: ||" | tr '\n' ' ')"
    exit 1
fi
unzip -t "$SFX" > "$WORK/unzip.txt" 2>&1 || failed "unzip -t: $(tail -n 3 "$WORK/unzip.txt" | tr '\n' ' ')"
# Beside the entries' own lines, whose names may hold any word.
warnings=$(grep -v '^ *testing: .*  OK$' "$WORK/unzip.txt" | grep -i -m2 'warning\|mismatch\|bad ') &&
    failed "unzip -t warns: $warnings"
# 7z looks for an archive only so far into a file: a sanitizer's stub
# (beyond 4 MiB) hides it.
if [[ $(stat -c %s "$SFXSTUB") -lt $((4 << 20)) ]]; then
    7z t "$SFX" > "$WORK/7z.txt" 2>&1 || failed "7z t: $(grep -i -m2 'error' "$WORK/7z.txt")"
    ! grep -qi 'warning' "$WORK/7z.txt" || failed "7z t warns: $(grep -i -A2 -m1 'warning' "$WORK/7z.txt" | tr '\n' ' ')"
fi
bsdtar -tf "$SFX" > "$WORK/bsdtar.txt" 2>&1 || failed "bsdtar -tf: $(tail -n 2 "$WORK/bsdtar.txt")"

# What unzip makes of the input (exit 1 is a warning about the input
# itself), against what the stub makes of the self-extractor. The stub
# makes no links (mksfx warned of them): a file holds the link's target, and
# unzip's links are taken so. Where unzip misreads a name of the input
# (flagged UTF-8 but made on MS-DOS), bsdtar's tree of it is the reference.
comparable() {
    local link
    while IFS= read -r -d '' link; do
        target=$(readlink "$link") && rm "$link" && printf '%s' "$target" > "$link"
    done < <(find "$1" -type l -print0)
}
code=0
unzip -qq "$INPUT" -d "$WORK/by_unzip" > "$WORK/unzip_x.txt" 2>&1 || code=$?
[[ $code -le 1 ]] || failed "unzip cannot extract the input ($code): $(head -n 2 "$WORK/unzip_x.txt")"
"$SFX" -q -d "$WORK/by_stub" > "$WORK/stub.txt" 2>&1 || failed "the stub's unzip fails: $(tail -n 2 "$WORK/stub.txt")"
mkdir -p "$WORK/by_unzip" "$WORK/by_stub"
comparable "$WORK/by_unzip" && comparable "$WORK/by_stub"
if diff -r "$WORK/by_unzip" "$WORK/by_stub" > "$WORK/diff.txt" 2>&1; then
    echo "ok"
    exit 0
fi
mkdir -p "$WORK/by_bsdtar"
bsdtar -xf "$INPUT" -C "$WORK/by_bsdtar" 2> /dev/null && comparable "$WORK/by_bsdtar" &&
    diff -r "$WORK/by_bsdtar" "$WORK/by_stub" > /dev/null 2>&1 ||
    failed "the stub unzips otherwise than unzip: $(head -n 3 "$WORK/diff.txt" | tr '\n' ' ')"
echo "ok (as bsdtar unzips it: unzip reads a name otherwise)"
