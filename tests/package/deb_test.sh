#!/usr/bin/env bash
# The Debian package, as CI tries it (root, a throwaway machine): a package
# build (Release, no tests) in BUILD_DIR, CPack makes the package, lintian
# finds nothing that has no override, dpkg -i installs it, the installed
# mksfx makes a self-extractor that unzips and tests itself, dpkg -r removes
# it.
#
#   tests/package/deb_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "${1:?usage: deb_test.sh BUILD_DIR}"
build=$(cd "$1" && pwd)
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
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null || fail "cmake"
cmake --build "$build" -j"$(nproc)" >/dev/null || fail "the package build"
[[ ! -e $build/tests ]] || fail "a package build configures the tests"
rm -f "$build"/orvane-sfx_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
deb=$(ls "$build"/orvane-sfx_*.deb | head -n 1)
# Every error and warning has an override with its reason, or fails here.
lintian --fail-on error,warning "$deb" 2>&1 \
    | tee "$work/lintian.txt" || fail "lintian: $(cat "$work/lintian.txt")"
dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb"
trap 'dpkg -r orvane-sfx >/dev/null; rm -rf "$work"' EXIT
[[ $(command -v mksfx) == /usr/bin/mksfx ]] || fail "mksfx is not /usr/bin/mksfx"
[[ -x /usr/lib/orvane/sfxstub ]] || fail "no stub in /usr/lib/orvane"
for page in mksfx orvane-sfx; do
    [[ -f /usr/share/man/man1/$page.1.gz ]] || fail "no compressed man page $page.1.gz"
done
for document in copyright changelog.gz; do
    [[ -f /usr/share/doc/orvane-sfx/$document ]] || fail "no /usr/share/doc/orvane-sfx/$document"
done
file -b /usr/bin/mksfx | grep -q ', stripped' || fail "mksfx is not stripped"

mkdir -p "$work/src/sub"
echo "from the package" >"$work/src/sub/file.txt"
mksfx "$work/src" -o "$work/a.sfx" >/dev/null || fail "mksfx"
"$work/a.sfx" -t >/dev/null || fail "the self-extractor's test"
"$work/a.sfx" -q -d "$work/out" || fail "the self-extractor's unzip"
cmp "$work/src/sub/file.txt" "$work/out/sub/file.txt" || fail "unzipped file differs"
# The Windows stubs, when the package build could cross-build them.
for entry in "x86_64|sfxstub.exe|--windows" "i686|sfxstub32.exe|--windows32"; do
    IFS='|' read -r processor stub option <<<"$entry"
    command -v "$processor-w64-mingw32-g++-posix" >/dev/null || continue
    [[ -f /usr/lib/orvane/$stub ]] || fail "no $stub in /usr/lib/orvane"
    mksfx "$option" "$work/src" -o "$work/$stub" >/dev/null || fail "mksfx $option"
    mksfx --info "$work/$stub" | grep -qx 'header check: ok' || fail "mksfx $option: the header fails"
done
echo "deb package: all passed"
