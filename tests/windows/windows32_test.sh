#!/usr/bin/env bash
# mksfx --windows32 takes the 32-bit stub of the Windows32 build beside its
# own (build/Windows32 for build/Release): the self-extractor begins with
# it, its header checks out, and it signs and verifies as the x86-64 one
# does. It is not run: wine64 runs no 32-bit program.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB32:?}" "${MKSFX:?}"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/src"
cd "$WORK_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
echo "hello" >src/hello.txt
"$MKSFX" --windows32 src -o hello32.exe >/dev/null
cmp -s -n 128 "$SFXSTUB32" hello32.exe && cmp -s -i 1024 -n 4096 "$SFXSTUB32" hello32.exe ||
    fail "the self-extractor does not begin with $SFXSTUB32"
format=$(i686-w64-mingw32-objdump -f hello32.exe | sed -n 's/.*file format //p')
[[ $format == pei-i386 ]] || fail "not a 32-bit program: $format"
"$MKSFX" --info hello32.exe | grep -qx 'header check: ok' || fail "mksfx --info: $("$MKSFX" --info hello32.exe)"
echo "ok mksfx --windows32"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway test signer" \
    -keyout key.pem -out cert.pem 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -in hello32.exe -out signed32.exe >/dev/null
verdict=$(osslsigncode verify -CAfile cert.pem -in signed32.exe 2>&1) || fail "verify: $verdict"
[[ $verdict == *"Signature verification: ok"* && $verdict != *"invalid PE checksum"* ]] || fail "verify: $verdict"
"$MKSFX" --info signed32.exe | grep -qx 'header check: ok' || fail "the signed 32-bit file's header fails"
echo "ok the 32-bit self-extractor signs and still checks out"
