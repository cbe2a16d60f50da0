#!/usr/bin/env bash
# The stub's size against its peers' self-extractor stubs. Builds the
# Release stub twice in scratch folders: as shipped (static, stripped) and
# dynamically linked (stripped here), links the first once more with only
# the C++ runtime static, then prints the bytes of each, the
# peers' stubs where they are installed, and what a static C program that
# prints one line weighs (the C library's share of any static executable).
#
#   bench/stub-size.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for kind in static dynamic; do
    option=ON
    [[ $kind == dynamic ]] && option=OFF
    cmake -S "$here" -B "$work/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DSFX_STATIC_STUB=$option >/dev/null
    cmake --build "$work/$kind" -j"${JOBS:-8}" --target sfxstub >/dev/null
done
strip "$work/dynamic/sfxstub"
# The shipped link again with the C library taken dynamically and the C++
# runtime kept static: the option the static C library's floor leaves.
link=$(sed -e 's| -static | -static-libstdc++ -static-libgcc |' \
    -e "s|-o [^ ]*sfxstub|-o $work/libc-dynamic|" "$work/static/src/stub/CMakeFiles/sfxstub.dir/link.txt")
(cd "$work/static/src/stub" && eval "$link")
printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$work/hello.c"
cc -Os -static -s "$work/hello.c" -o "$work/hello"

row() {
    printf '%-52s %9s  %s\n' "$1" "$(stat -c %s "$2")" "$(file -b "$2" | grep -o 'statically linked\|dynamically linked')"
}
row "sfxstub (Release, as shipped)" "$work/static/sfxstub"
row "sfxstub linked dynamically, stripped" "$work/dynamic/sfxstub"
row "sfxstub, C library dynamic, C++ runtime static" "$work/libc-dynamic"
row "static C program printing one line" "$work/hello"
for peer in /usr/bin/unzipsfx /usr/lib/p7zip/7zCon.sfx; do
    [[ -e $peer ]] && row "$peer" "$peer"
done
