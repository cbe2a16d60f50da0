#!/usr/bin/env bash
# Two builds of one commit give the same Windows stub: the stub's objects
# linked again, twice, a second apart, and put through the build's own
# post-link step, give the very bytes of the built sfxstub.exe (no link time
# in the PE header); with SOURCE_DATE_EPOCH set, that is the header's time.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${SFX_NATIVE_TOOLS:?}"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
build=$(dirname "$SFXSTUB")
stub_dir="$build/src/stub"
peimage="$SFX_NATIVE_TOOLS/tools/peimage/peimage"

# The link line of the build (its archive-making lines left out: the
# objects' archive is there), with the output sent here.
link=$(grep -- ' -o ' "$stub_dir/CMakeFiles/sfxstub.dir/link.txt")
[[ $link == *' -o ../../sfxstub.exe '* ]] || fail "unexpected link line: $link"
relink() {  # OUT
    local out=$1
    (cd "$stub_dir" && eval "${link/ -o ..\/..\/sfxstub.exe / -o $out }" \
        "-Wl,--out-implib,$WORK_DIR/implib.a")
    "$peimage" dos-stub "$out" "$stub_dir/dos_stub.bin"
}

relink "$WORK_DIR/first.exe"
sleep 1
relink "$WORK_DIR/second.exe"
cmp "$WORK_DIR/first.exe" "$WORK_DIR/second.exe" || fail "two links a second apart differ"
cmp "$WORK_DIR/first.exe" "$SFXSTUB" || fail "a link of the same objects differs from the built stub"
echo "ok two links of one build give the same bytes"

SOURCE_DATE_EPOCH=1700000000 relink "$WORK_DIR/dated.exe"
stamp=$(x86_64-w64-mingw32-objdump -p "$WORK_DIR/dated.exe" | sed -n 's/^Time\/Date\s*//p')
[[ $stamp == "Tue Nov 14 22:13:20 2023" ]] || fail "SOURCE_DATE_EPOCH gives the header time \"$stamp\""
echo "ok SOURCE_DATE_EPOCH is the header's time"
