#!/usr/bin/env bash
# The command that follows the unzip, run from the command line: the
# archive's own program, named bare or as ./name, runs from the unzip
# folder (on POSIX made executable first) and is waited for, its output
# passed through and its exit code the run's; a program of that name that
# the unzip did not write (kept there by -n) never runs: a bare name comes
# from PATH, ./name is refused; 70 when the command cannot start;
# --no-wait returns while the command still runs. Under wine also: a
# program planted beside the .exe does not run in place of the system's.
# Outputs are compared with golden/run_after/NAME.out and NAME.err.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

# setup ARGS: prints "program of FOLDER ran in CURRENT with: ARGS" (the
# last names of its own folder and of the current one), exits with the
# first argument. gate OPEN DONE: waits for OPEN (at most 20 s), then makes
# DONE. On Windows both are helper programs of the same behaviour.
mkdir -p "$WORK_DIR/src" "$WORK_DIR/bin"
if on_windows; then
    setup=setup.exe gate=gate.exe
    cp "$WINDOWS_HELPERS/report.exe" "$WORK_DIR/src/setup.exe"
    cp "$WINDOWS_HELPERS/gate.exe" "$WORK_DIR/src/gate.exe"
    cp "$WINDOWS_HELPERS/report.exe" "$WORK_DIR/bin/setup.exe"
else
    setup=setup.sh gate=gate.sh
    cat >"$WORK_DIR/src/setup.sh" <<'SH'
#!/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
echo "program of ${here##*/} ran in ${PWD##*/} with: $*"
exit "$1"
SH
    cat >"$WORK_DIR/src/gate.sh" <<'SH'
#!/bin/sh
i=0
while [ ! -e "$1" ] && [ "$i" -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
: >"$2"
SH
    cp "$WORK_DIR/src/setup.sh" "$WORK_DIR/bin/setup.sh"
    chmod 755 "$WORK_DIR/bin/setup.sh"
    chmod 644 "$WORK_DIR/src/setup.sh" "$WORK_DIR/src/gate.sh"  # as an archive made anywhere holds them
fi
make_sfx "$WORK_DIR/bare.sfx" "$WORK_DIR/src" --run "$setup 7 hello"
make_sfx "$WORK_DIR/dot.sfx" "$WORK_DIR/src" --run "./$setup 7 hello"
make_sfx "$WORK_DIR/gate.sfx" "$WORK_DIR/src" --run "./$gate open done"
make_sfx "$WORK_DIR/missing.sfx" "$WORK_DIR/src" --run "no-such-program here"

# cli NAME CODE SFX ARGS...: runs SFX with ARGS in the folder of case NAME
# (made when missing), no terminal and no script, and checks its exit code
# and its two outputs (lines ended by CR LF on Windows, by LF in the golden
# files). CASE_ENV: extra environment for the run.
CASE_ENV=()
cli() {
    local name=$1 code=$2 sfx=$3
    shift 3
    local dir="$WORK_DIR/$name" actual=0
    mkdir -p "$dir"
    (cd "$dir" && env -u SFX_SCRIPT "${CASE_ENV[@]}" "${SFX_RUN[@]}" "$sfx" "$@" </dev/null >"$dir/stdout" \
        2>"$dir/stderr") || actual=$?
    expect_exit "$name" "$code" "$actual"
    ! on_windows || sed -i 's/\r$//' "$dir/stdout" "$dir/stderr"
    expect_golden "run_after/$name.out" "$dir/stdout"
    expect_golden "run_after/$name.err" "$dir/stderr"
    echo "ok $name"
}

# The archive's own program, bare and as ./name: its output, its exit code.
cli own-bare 7 "$WORK_DIR/bare.sfx" -q -d out
cli own-dot 7 "$WORK_DIR/dot.sfx" -q -d out
if ! on_windows; then
    [[ -x $WORK_DIR/own-dot/out/setup.sh ]] || fail "own-dot: setup.sh was not made executable"
    [[ ! -x $WORK_DIR/own-dot/out/gate.sh ]] || fail "own-dot: a file the command does not name was made executable"
fi

# A program of that name planted in the unzip folder (one that prints
# "planted program ran"; on Windows one that prints nothing and exits 1) and
# kept (-n): a bare name finds the one on PATH, ./name is refused. Replaced
# (the default), the archive's own runs.
planted() {  # planted FOLDER: the planted program in FOLDER/out, executable
    mkdir -p "$1/out"
    if on_windows; then
        cp "$WINDOWS_HELPERS/record-args.exe" "$1/out/$setup"
    else
        printf '#!/bin/sh\necho planted program ran\n' >"$1/out/$setup"
        chmod 755 "$1/out/$setup"
    fi
}
planted "$WORK_DIR/planted-bare"
planted "$WORK_DIR/planted-dot"
CASE_ENV=("PATH=$WORK_DIR/bin:$PATH")
! on_windows || CASE_ENV=("WINEPATH=$WORK_DIR/bin;$WINEPATH")  # wine's PATH
cli planted-bare 7 "$WORK_DIR/bare.sfx" -q -n -d out
cli planted-dot 70 "$WORK_DIR/dot.sfx" -q -n -d out
CASE_ENV=()
planted "$WORK_DIR/planted-replaced"
cli planted-replaced 7 "$WORK_DIR/dot.sfx" -q -d out
cli not-started 70 "$WORK_DIR/missing.sfx" -q -d out

# The wait: with OPEN there before the unzip, DONE is there when the run
# returns. --no-wait: the run returns while the gate still waits for OPEN.
mkdir -p "$WORK_DIR/wait/out"
: >"$WORK_DIR/wait/out/open"
cli wait 0 "$WORK_DIR/gate.sfx" -q -d out
[[ -e $WORK_DIR/wait/out/done ]] || fail "wait: the run returned before its command ended"
cli no-wait 0 "$WORK_DIR/gate.sfx" -q --no-wait -d out
[[ ! -e $WORK_DIR/no-wait/out/done ]] || fail "no-wait: the command ended before its gate opened"
: >"$WORK_DIR/no-wait/out/open"
for _ in $(seq 100); do [[ -e $WORK_DIR/no-wait/out/done ]] && break; sleep 0.2; done
[[ -e $WORK_DIR/no-wait/out/done ]] || fail "no-wait: the command did not go on after the run"

# Windows: a bare name never finds a program beside the .exe (which is the
# current folder here too): the system's hostname runs, not the planted one.
if on_windows; then
    mkdir -p "$WORK_DIR/downloads"
    make_sfx "$WORK_DIR/downloads/setup.exe" "$WORK_DIR/src" --run "hostname"
    cp "$WINDOWS_HELPERS/report.exe" "$WORK_DIR/downloads/hostname.exe"
    code=0
    (cd "$WORK_DIR/downloads" && env -u SFX_SCRIPT "${SFX_RUN[@]}" setup.exe -q -d out </dev/null \
        >"$WORK_DIR/downloads/stdout") || code=$?
    expect_exit "hostname beside the .exe" 0 "$code"
    expect_equal "hostname beside the .exe" "$("${SFX_RUN[@]}" hostname </dev/null | tr -d '\r')" \
        "$(tr -d '\r' <"$WORK_DIR/downloads/stdout")"
    echo "ok hostname beside the .exe"
fi

echo "run after: all passed"
