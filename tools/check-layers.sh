#!/usr/bin/env bash
# Fails when a source file includes a header of a layer it must not reach.
# The layers, lowest first: formats (header-only) <- platform <- the core
# (startup, archive, fileio, inflate, ui, data) and, beside it, each backend
# (src/backends/NAME) and each host (src/hosts/NAME), which know the
# platform and nothing of the core or of each other. Only the program's
# entry (src/stub), the tests, the benchmarks and the fuzz targets may
# include any of them. The tools know the formats, the platform's character
# sets and the POSIX host's helpers.
#
#   tools/check-layers.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

core="startup archive fileio inflate ui data"

# The include roots (first path component, or two for backends and hosts)
# that the files of a folder may use.
allowed_for() {
    case $1 in
    src/formats/*) echo "formats" ;;
    src/platform/*) echo "formats platform" ;;
    src/backends/*) echo "formats platform backends/$(echo "$1" | cut -d/ -f3)" ;;
    src/hosts/*) echo "formats platform hosts/$(echo "$1" | cut -d/ -f3)" ;;
    src/stub/*) echo "*" ;;
    src/*) echo "formats platform $core" ;;
    tools/*) echo "formats platform hosts/posix" ;;
    *) echo "*" ;;
    esac
}

status=0
while IFS= read -r file; do
    allowed=$(allowed_for "$file")
    [ "$allowed" = "*" ] && continue
    while IFS=: read -r line target; do
        first=${target%%/*}
        case $first in
        backends | hosts) key=$(echo "$target" | cut -d/ -f1-2) ;;
        *) key=$first ;;
        esac
        # A header beside the file ("refusal.h") has no folder: it is the
        # file's own.
        [ "$key" = "$target" ] && continue
        ok=0
        for root_name in $allowed; do
            [ "$key" = "$root_name" ] && ok=1
        done
        if [ $ok = 0 ]; then
            echo "$file:$line: includes \"$target\" across a layer" >&2
            status=1
        fi
    done < <(grep -noE '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "([^"]+)"/\1:\2/')
done < <(find src tools \( -name '*.cpp' -o -name '*.h' \) | sort)
exit $status
