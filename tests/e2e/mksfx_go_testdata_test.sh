#!/usr/bin/env bash
# The archives of Go's archive/zip test data (Debian's golang-1.19-src),
# made by 7-Zip, Info-ZIP, macOS, WinRAR and WinZip: the UTF-8 ones become
# self-extractors that unzip -t accepts without a warning, whose names unzip
# and bsdtar read as in the archive, and which the stub unzips as unzip
# unzips the archive (names, bytes, empty folders); a file and a folder of one name (dupdir.zip) are refused; a link
# entry is warned of.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

GO_ZIPS=/usr/share/go-1.19/src/archive/zip/testdata
[[ -d $GO_ZIPS ]] || fail "$GO_ZIPS is missing: install golang-1.19-src (./install-deps)"

for name in utf8-7zip utf8-infozip utf8-osx utf8-winrar utf8-winzip; do
    input=$GO_ZIPS/$name.zip sfx=$W/$name.exe
    "$MKSFX" --stub "$FAKE_STUB" "$input" -o "$sfx" 2> "$W/stderr" || fail "$name: refused: $(cat "$W/stderr")"
    grep -qx "mksfx: the names need more than the DOS character set: the self-extractor runs with UTF-8 (its limits count bytes)" \
        "$W/stderr" || fail "$name: $(cat "$W/stderr")"
    # unzip -t warns of some of these archives themselves (the local name of
    # a flagged entry made on MS-DOS, which it reads in the DOS set), never of
    # the output.
    unzip -t "$sfx" > "$W/unzip.txt" 2>&1 || fail "$name: unzip -t: $(cat "$W/unzip.txt")"
    ! grep -qi 'warning\|mismatching' "$W/unzip.txt" || fail "$name: unzip -t warns: $(cat "$W/unzip.txt")"
    if [[ -n ${SFXSTUB:-} && -f $SFXSTUB ]]; then
        "$MKSFX" --stub "$SFXSTUB" "$input" -o "$sfx" 2> /dev/null
        rm -rf "$W/by_unzip" "$W/by_stub"
        rc=0
        unzip -qq "$input" -d "$W/by_unzip" 2> /dev/null || rc=$?
        [[ $rc -le 1 ]] || fail "$name: unzip fails ($rc)"  # 1: the warning above
        "$sfx" -q -d "$W/by_stub" > "$W/stub.txt" 2>&1 || fail "$name: the stub's unzip fails: $(cat "$W/stub.txt")"
        diff -r "$W/by_unzip" "$W/by_stub" > "$W/diff.txt" || fail "$name: the stub unzips otherwise: $(cat "$W/diff.txt")"
    fi
    diff <(unzip -Z1 "$input") <(unzip -Z1 "$sfx") > /dev/null || fail "$name: unzip -l shows other names"
    diff <(bsdtar -tf "$input") <(bsdtar -tf "$sfx") > /dev/null || fail "$name: bsdtar -tf shows other names"
done

rc=0
"$MKSFX" --stub "$FAKE_STUB" "$GO_ZIPS/dupdir.zip" -o "$W/dupdir.exe" 2> "$W/stderr" || rc=$?
[[ $rc == 1 ]] && grep -qxF 'mksfx: "a/b" is a file, but "a/b/" needs a folder of that name' "$W/stderr" ||
    fail "dupdir.zip: exit code $rc: $(cat "$W/stderr")"
"$MKSFX" --stub "$FAKE_STUB" "$GO_ZIPS/symlink.zip" -o "$W/symlink.exe" 2> "$W/stderr"
grep -qF 'mksfx: warning: "symlink" is a symbolic link' "$W/stderr" || fail "symlink.zip: $(cat "$W/stderr")"
echo "mksfx on Go's test archives: ok"
