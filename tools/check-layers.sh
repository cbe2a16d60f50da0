#!/usr/bin/env bash
# Fails when a source file includes a header of a layer it must not reach.
# The layers, lowest first: formats (header-only) <- platform <- the core
# and, beside it, each backend (src/backends/NAME) and each host
# (src/hosts/NAME), which know the platform and nothing of the core or of
# each other. Only the program's entry (src/stub), the tests, the
# benchmarks and the fuzz targets may include any of them. src/posix holds
# header-only helpers for the POSIX system calls, for the POSIX host and
# the tools. The tools know the formats, those helpers, and of the
# platform only its character sets and shown texts.
#
# Inside the core the rooms depend one way, highest first: startup -> ui ->
# parallel (the command line's workers) -> archive -> inflate -> fileio ->
# state (the shared state: the extractor state, exit codes, text slots,
# fixed texts, FatalMessage, the own locator record and BytesDiffer; the
# generated text table in data/ sits beside it). No include goes up:
# where a room must call up, it declares an interface that a room above
# implements (the walk's display, the decoder's sink).
#
# Every spelling of an include is read: "..." or <...>, indented, with
# blanks after the #, or a path through ./ or ../. The build holds the
# same layers: each library sees only its own include root and those of
# what it links (sfx_include_root in CMakeLists.txt), so that a wrong-way
# "room/file.h" or <room/file.h> fails to compile. A "../room/file.h" is
# found beside the including file, where no include path can stop it: this
# check is what refuses it.
#
#   tools/check-layers.sh [ROOT [FILE...]]
#
# FILE (a path under ROOT, such as src/ui/progress.cpp) checks those files
# alone; by default every source and header of src/ and tools/.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
shift || true
cd "$root"

core="startup parallel archive fileio inflate ui state data"
# The first path components that name our own headers; any other (<sys/...>,
# <gtest/...>) is a system's or a library's.
ours="formats posix platform $core backends hosts stub"

# What the tools may include of the platform.
tool_platform_headers="platform/charsets.h platform/oem_conversions.h platform/shown_text.h"

# The include roots (first path component, or two for backends and hosts)
# that the files of a folder may use.
allowed_for() {
    case $1 in
    src/formats/*) echo "formats" ;;
    src/posix/*) echo "posix" ;;
    src/platform/*) echo "formats platform" ;;
    src/backends/*) echo "formats platform backends/$(echo "$1" | cut -d/ -f3)" ;;
    src/hosts/posix/*) echo "formats platform hosts/posix posix" ;;
    src/hosts/*) echo "formats platform hosts/$(echo "$1" | cut -d/ -f3)" ;;
    src/stub/*) echo "*" ;;
    src/*) echo "formats platform $core" ;;
    tools/*) echo "formats posix" ;;
    *) echo "*" ;;
    esac
}

# The rank of a core room: a room may include its own and lower ones.
rank_of() {
    case $1 in
    state | data) echo 0 ;;
    fileio) echo 1 ;;
    inflate) echo 2 ;;
    archive) echo 3 ;;
    parallel) echo 4 ;;
    ui) echo 5 ;;
    startup) echo 6 ;;
    esac
}

contains() {
    local item
    for item in $2; do
        [ "$1" = "$item" ] && return 0
    done
    return 1
}

# Every include of a file as LINE:TARGET, whatever its spelling.
includes_of() {
    grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' "$1" |
        sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1:\2/' || true
}

status=0
fail() {
    echo "$1:$2: includes \"$3\" $4" >&2
    status=1
}

while IFS= read -r file; do
    allowed=$(allowed_for "$file")
    [ "$allowed" = "*" ] && continue
    room=$(echo "$file" | cut -d/ -f2)
    while IFS=: read -r line target; do
        [ -n "$line" ] || continue
        # A relative path is taken from the file's folder to src/.
        case $target in
        ./* | ../*) target=$(realpath -m --relative-to=src "$(dirname "$file")/$target") ;;
        esac
        first=${target%%/*}
        # A header beside the file ("refusal.h") has no folder: it is the
        # file's own. A system's or a library's header is not ours.
        [ "$first" = "$target" ] && continue
        contains "$first" "$ours" || continue
        case $first in
        backends | hosts) key=$(echo "$target" | cut -d/ -f1-2) ;;
        *) key=$first ;;
        esac
        if [[ $file == tools/* ]] && contains "$target" "$tool_platform_headers"; then
            continue
        fi
        if ! contains "$key" "$allowed"; then
            fail "$file" "$line" "$target" "across a layer"
            continue
        fi
        # Inside the core: never up.
        if contains "$room" "$core" && contains "$first" "$core" &&
            [ "$(rank_of "$first")" -gt "$(rank_of "$room")" ]; then
            fail "$file" "$line" "$target" "from a lower room of the core"
        fi
    done < <(includes_of "$file")
done < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else
    find src tools \( -name '*.cpp' -o -name '*.h' \) | sort
fi)
exit $status
