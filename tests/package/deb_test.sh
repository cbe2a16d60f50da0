#!/usr/bin/env bash
# The Debian package, as CI tries it (root, a throwaway machine): CPack
# makes it from a Release build, dpkg -i installs it, the installed mksfx
# makes a self-extractor that unzips and tests itself, dpkg -r removes it.
#
#   tests/package/deb_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ $(id -u) != 0 ]]; then
    echo "skip: dpkg -i needs root"
    exit 0
fi
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
deb=$(ls "$build"/orvane-sfx_*.deb | head -n 1)
dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb"
trap 'dpkg -r orvane-sfx >/dev/null; rm -rf "$work"' EXIT
[[ $(command -v mksfx) == /usr/bin/mksfx ]] || fail "mksfx is not /usr/bin/mksfx"
[[ -x /usr/lib/orvane/sfxstub ]] || fail "no stub in /usr/lib/orvane"
man -w orvane-sfx >/dev/null 2>&1 || [[ -f /usr/share/man/man1/orvane-sfx.1 ]] || fail "no man page"

mkdir -p "$work/src/sub"
echo "from the package" >"$work/src/sub/file.txt"
mksfx "$work/src" -o "$work/a.sfx" >/dev/null || fail "mksfx"
"$work/a.sfx" -t >/dev/null || fail "the self-extractor's test"
"$work/a.sfx" -q -d "$work/out" || fail "the self-extractor's unzip"
cmp "$work/src/sub/file.txt" "$work/out/sub/file.txt" || fail "unzipped file differs"
echo "deb package: all passed"
