#!/usr/bin/env bash
# cmake --install into a scratch prefix: mksfx in bin/, the stub in
# lib/orvane/ (and the Windows stubs, when the build made them), the man
# pages; the installed mksfx finds the installed stubs on its own, and the
# self-extractor it makes unzips.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

build=$(dirname "$SFXSTUB")
prefix="$WORK_DIR/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for file in bin/mksfx lib/orvane/sfxstub share/man/man1/mksfx.1.gz share/man/man1/orvane-sfx.1.gz share/doc/orvane-sfx/copyright; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done

mkdir -p "$WORK_DIR/src/sub"
echo "installed" >"$WORK_DIR/src/sub/file.txt"
touch -d @1700000000 "$WORK_DIR/src/sub/file.txt"
"$prefix/bin/mksfx" "$WORK_DIR/src" -o "$WORK_DIR/a.sfx" >/dev/null || fail "the installed mksfx"
code=0
"$WORK_DIR/a.sfx" -q -d "$WORK_DIR/out" </dev/null || code=$?
expect_exit "the self-extractor of the installed mksfx" 0 "$code"
expect_same_tree "$WORK_DIR/src" "$WORK_DIR/out"
# A build that cross-built the Windows stubs installs them, and the
# installed mksfx --windows (--windows32) takes them.
for entry in "x86_64|sfxstub.exe|--windows" "i686|sfxstub32.exe|--windows32"; do
    IFS='|' read -r processor stub option <<<"$entry"
    [[ -f $build/windows-stubs/$processor/$stub ]] || continue
    cmp -s "$build/windows-stubs/$processor/$stub" "$prefix/lib/orvane/$stub" || fail "not installed: lib/orvane/$stub"
    "$prefix/bin/mksfx" "$option" "$WORK_DIR/src" -o "$WORK_DIR/$stub" >/dev/null || fail "the installed mksfx $option"
    cmp -s -n 128 "$prefix/lib/orvane/$stub" "$WORK_DIR/$stub" || fail "mksfx $option took another stub"
    "$prefix/bin/mksfx" --info "$WORK_DIR/$stub" | grep -qx 'header check: ok' || fail "mksfx $option: the header fails"
    echo "ok the installed mksfx $option"
done
echo "install: all passed"
