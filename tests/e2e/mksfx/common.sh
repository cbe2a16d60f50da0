# Shared set-up of the mksfx tests: the programs, a scratch folder, and the
# stubs to test against. Sourced by tests/e2e/mksfx_*_test.sh.

E2E_DIR=${E2E_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
MKSFX=${MKSFX:?MKSFX must name the mksfx program}
WORK_DIR=${WORK_DIR:-$(mktemp -d)}
rm -rf "$WORK_DIR" && mkdir -p "$WORK_DIR"
W=$WORK_DIR
export TZ=UTC LC_ALL=C.UTF-8

# A stand-in stub: the locator record's signature once, then room for its
# fields, padded beyond 64 KiB as the real stub is, so that HeaderLength
# takes more than 16 bits.
FAKE_STUB=$W/fake_stub
{ printf 'fake stub image\n'; printf 'qxv\001sfx\002'; head -c 16 /dev/zero; head -c 70000 /dev/zero | tr '\0' 'z'; } > "$FAKE_STUB"

# Every test runs against the stand-in and, once it is built, the real stub.
STUBS=("$FAKE_STUB")
if [[ -n "${SFXSTUB:-}" && -f "$SFXSTUB" ]]; then
    STUBS+=("$SFXSTUB")
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The surroundings of a headless run of a self-extractor, inside $W.
headless_env() {
    export SFX_WINDIR=$W/windows SFX_PROFILE=$W/win.ini TEMP=$W/temp
    mkdir -p "$SFX_WINDIR" "$TEMP" && : > "$SFX_PROFILE"
}

# Runs mksfx once for each case "name|golden file|exit code|arguments...",
# writing $W/out.exe with the stand-in stub unless the arguments give one,
# and compares its standard error (the scratch folder shown as $W) with the
# golden file in mksfx/ (UPDATE_GOLDEN=1 writes it anew). A self-extractor
# is left exactly when the exit code is 0.
check_golden_cases() {
    local case fields name golden code args rc
    for case in "$@"; do
        IFS='|' read -r -a fields <<< "$case"
        name=${fields[0]} golden=${fields[1]} code=${fields[2]} args=("${fields[@]:3}")
        [[ " ${args[*]} " == *" --stub "* ]] || args+=(--stub "$FAKE_STUB")
        rm -f "$W/out.exe"
        rc=0
        "$MKSFX" "${args[@]}" -o "$W/out.exe" 2> "$W/stderr" || rc=$?
        [[ $rc == "$code" ]] || fail "$name: exit code $rc, expected $code: $(cat "$W/stderr")"
        if [[ -n ${UPDATE_GOLDEN:-} ]]; then
            sed "s|$W|\$W|g" "$W/stderr" > "$E2E_DIR/mksfx/$golden"
        fi
        sed "s|$W|\$W|g" "$W/stderr" | diff -u "$E2E_DIR/mksfx/$golden" - || fail "$name: standard error differs"
        if [[ $code == 0 ]]; then
            [[ -x $W/out.exe ]] || fail "$name: no self-extractor written"
        else
            [[ ! -e $W/out.exe ]] || fail "$name: an output file was left"
        fi
    done
}
