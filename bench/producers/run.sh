#!/usr/bin/env bash
# bench/producers/run.sh [--npm] [--found N]: archives made by every ZIP
# producer at hand become self-extractors that unzip -t, 7z t and bsdtar -tf
# accept and whose stub unzips them byte for byte as unzip does (see
# bench/README.md). The producers zip one tree (make-archives.sh); --npm adds
# Node's libraries from the npm registry and Go's archive/zip where a Go
# compiler is installed. Go's own test archives (golang-1.19-src) are taken as
# they are, and --found N takes the first N .zip, .jar and .apk files found
# under /usr. Prints a line per archive and exits 1 when any check failed;
# refusals are listed, not failures. MKSFX and SFXSTUB default to
# build/Release; the work folder is $PRODUCERS_WORK (default: a temporary one,
# removed afterwards).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
export MKSFX=${MKSFX:-$ROOT/build/Release/mksfx} SFXSTUB=${SFXSTUB:-$ROOT/build/Release/sfxstub}
export TZ=UTC LC_ALL=C.UTF-8 SFX_WINDIR=/nonexistent
npm_too="" found=0
while [[ $# -gt 0 ]]; do
    case $1 in
    --npm) npm_too=--npm ;;
    --found) found=$2 && shift ;;
    *) echo "usage: $0 [--npm] [--found N]" >&2 && exit 2 ;;
    esac
    shift
done
WORK=${PRODUCERS_WORK:-}
if [[ -z $WORK ]]; then
    WORK=$(mktemp -d) && trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"

"$HERE/make-tree.sh" "$WORK/tree"
"$HERE/make-archives.sh" "$WORK/tree" "$WORK/zips" $npm_too
inputs=()
while read -r name; do
    inputs+=("$WORK/zips/$name.zip")
done < "$WORK/zips/made.txt"
GO_ZIPS=/usr/share/go-1.19/src/archive/zip/testdata
[[ -d $GO_ZIPS ]] && inputs+=("$GO_ZIPS"/*.zip)
if [[ $found -gt 0 ]]; then
    while IFS= read -r -d '' input; do
        inputs+=("$input")
    done < <(find /usr -xdev -path "$GO_ZIPS" -prune -o \( -name '*.zip' -o -name '*.jar' -o -name '*.apk' \) -type f \
                  -size -20M -print0 2> /dev/null |
             sort -z | head -z -n "$found")
fi

ok=0 refused=0 failures=0
for input in "${inputs[@]}"; do
    result=$("$HERE/check-sfx.sh" "$input" "$WORK/check") || true
    shown=${input#"$WORK/zips/"} && shown=${shown/#"$GO_ZIPS/"/go:}
    printf '%-28s %s\n' "$shown" "$result"
    case $result in
    ok*) ok=$((ok + 1)) ;;
    refused*) refused=$((refused + 1)) ;;
    *) failures=$((failures + 1)) ;;
    esac
done
echo "producers: $ok ok, $refused refused, $failures failed, of ${#inputs[@]} archives"
[[ $failures -eq 0 ]]
