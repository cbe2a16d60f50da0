#!/usr/bin/env bash
# A Windows self-extractor signed after it was made, as its README says
# (osslsigncode with a throw-away certificate from openssl), verifies and
# still checks out and unzips under wine; mksfx writes a correct PE
# checksum; a signed stub makes the same self-extractor as the stub it was
# signed from, and a stub whose certificate table is not at its end is
# refused.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${MKSFX:?}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR/src/docs"
cd "$WORK_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'hello\n' >src/hello.txt
head -c 70000 /dev/urandom >src/docs/noise.bin
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway test signer" \
    -keyout key.pem -out cert.pem 2>/dev/null

sign() {  # IN OUT
    osslsigncode sign -certs cert.pem -key key.pem -n "Test self-extractor" -h sha256 \
        -in "$1" -out "$2" >/dev/null || fail "osslsigncode could not sign $1"
}

"$MKSFX" --windows --message "Signed" src -o plain.exe >/dev/null
# osslsigncode compares the file's checksum with its own sum of it.
verdict=$(osslsigncode verify -in plain.exe 2>&1 || true)
[[ $verdict == *"PE checksum"* && $verdict != *"invalid PE checksum"* ]] ||
    fail "the PE checksum of the self-extractor is wrong: $verdict"
echo "ok the self-extractor's PE checksum"

sign plain.exe signed.exe
verdict=$(osslsigncode verify -CAfile cert.pem -in signed.exe 2>&1) || fail "verify: $verdict"
[[ $verdict == *"Signature verification: ok"* ]] || fail "the signature does not verify: $verdict"
echo "ok osslsigncode verify"

"$MKSFX" --info signed.exe >info.txt || fail "mksfx --info finds the signed file unsound: $(cat info.txt)"
grep -qx 'header check: ok' info.txt || fail "mksfx --info: $(cat info.txt)"
set +e
wine64 signed.exe -d 'Z:'"$(pwd)/out" -q >run.txt 2>&1
code=$?
set -e
[[ $code == 0 ]] || fail "the signed self-extractor exits $code: $(cat run.txt)"
diff -r src out >/dev/null || fail "the signed self-extractor unzipped another tree"
echo "ok the signed self-extractor unzips under wine"

# A signed stub: its signature is cut off, with a warning.
sign "$SFXSTUB" signed-stub.exe
"$MKSFX" --stub signed-stub.exe --message "Signed" src -o from-signed.exe 2>warning.txt >/dev/null ||
    fail "mksfx refuses a signed stub: $(cat warning.txt)"
grep -q "the stub is signed; its signature is left out" warning.txt || fail "no warning: $(cat warning.txt)"
cmp -s plain.exe from-signed.exe || fail "a signed stub makes another self-extractor than its unsigned one"
echo "ok a signed stub is taken without its signature"

cp signed-stub.exe appended-stub.exe
printf 'appended' >>appended-stub.exe
set +e
"$MKSFX" --stub appended-stub.exe src -o appended.exe 2>refusal.txt >/dev/null
code=$?
set -e
[[ $code == 1 && ! -e appended.exe ]] || fail "a stub with bytes after its certificate table: exit $code"
grep -q "certificate table does not lie at its end" refusal.txt || fail "refusal: $(cat refusal.txt)"
echo "ok a certificate table that is not at the stub's end is refused"
