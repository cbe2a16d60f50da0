#!/usr/bin/env bash
# The main dialog and the programs it starts: the proposed folder, the
# run-after option and command, the abort question, a second unzip, Help,
# About, and the archive-utility button. Each case keeps its transcript,
# summarised, as golden/dialog/NAME.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

# dialog_case NAME SFX [SCRIPT LINES...]: runs SFX with the script lines in
# the environment of the caller plus CASE_ENV (an array of VAR=value,
# applied in that order onto an emptied environment when CASE_CLEAN_ENV=1;
# RUN_AS may name a command to run it with, outside a clean environment)
# and compares the summary with golden/dialog/NAME.
dialog_case() {
    local name=$1 sfx=$2
    shift 2
    local dir="$WORK_DIR/$name"
    mkdir -p "$dir"
    printf '%s\n' "$@" >"$dir/script"
    cd "$WORK_DIR"
    local code=0
    if [[ ${CASE_CLEAN_ENV:-0} == 1 ]]; then
        env -i PATH="$PATH" TZ="$TZ" SFX_WINDIR="$SFX_WINDIR" SFX_PROFILE="$SFX_PROFILE" "${SFX_RUN_ENV[@]}" \
            "${CASE_ENV[@]}" SFX_SCRIPT=- SFX_TRANSCRIPT="$dir/transcript.jsonl" "${SFX_RUN[@]}" "$sfx" \
            <"$dir/script" || code=$?
    else
        ${RUN_AS:-} env "${CASE_ENV[@]}" SFX_SCRIPT=- SFX_TRANSCRIPT="$dir/transcript.jsonl" "${SFX_RUN[@]}" "$sfx" \
            <"$dir/script" || code=$?
    fi
    # The golden summary ends with the exit event, so it holds the code.
    expect_exit "$name" "$(grep -o '"event":"exit","code":[0-9]*' "$dir/transcript.jsonl" | tail -n 1 | grep -o '[0-9]*$')" "$code"
    ! grep -q '"event":"error"' "$dir/transcript.jsonl" || fail "$name: script problem"
    expect_golden "dialog/$name" <(transcript_summary "$dir/transcript.jsonl" ${SUMMARY_EVENTS:-})
    cd - >/dev/null
    echo "ok $name"
}
CASE_ENV=()

mkdir -p "$WORK_DIR/src/sub"
echo "one" >"$WORK_DIR/src/one.txt"
echo "two" >"$WORK_DIR/src/sub/two.txt"
make_sfx "$WORK_DIR/plain.sfx" "$WORK_DIR/src"

# --- the proposed folder ------------------------------------------------------
# name | settings folder | environment, in order
long_temp="C:\\$(printf 'L%.0s' {1..300})"
# A Windows folder (SFX_WINDIR, else HOME) too long to hold "\TEMP" proposes
# nothing.
folder_cases=(
    "settings-folder|D:\\DATA|TEMP=C:\\TMP"
    "temp|-|TEMP=C:\\TMP"
    "tempdir-first|-|TEMPDIR=X TEMP=C:\\TMP"
    "temp-lower-case|-|temp=C:\\TMP"
    "temp-empty|-|TEMP="
    "no-temp|-|"
    "temp-too-long|-|TEMP=$long_temp"
    "windir-too-long|-|SFX_WINDIR=/$(printf 'w%.0s' {1..260})"
    "home-too-long|-|SFX_WINDIR= HOME=/$(printf 'h%.0s' {1..250})"
)
for case in "${folder_cases[@]}"; do
    IFS='|' read -r name folder environment <<<"$case"
    # wine sets TEMP itself, whatever the environment that starts it holds.
    if on_windows && [[ $name != settings-folder ]]; then
        echo "skip folder-$name: wine sets TEMP"
        continue
    fi
    options=()
    [[ $folder == - ]] || options=(--folder "$folder")
    make_sfx "$WORK_DIR/$name.sfx" "$WORK_DIR/src" "${options[@]}"
    read -r -a CASE_ENV <<<"$environment"
    CASE_CLEAN_ENV=1 SUMMARY_EVENTS="controls" dialog_case "folder-$name" "$WORK_DIR/$name.sfx"
    CASE_ENV=()
done

# --- the run-after option and command -----------------------------------------
make_sfx "$WORK_DIR/run10.sfx" "$WORK_DIR/src" --run "touch 1234"
make_sfx "$WORK_DIR/run11.sfx" "$WORK_DIR/src" --run "touch 12345"
make_sfx "$WORK_DIR/run-missing.sfx" "$WORK_DIR/src" --run "no-such-program here"
SUMMARY_EVENTS=controls dialog_case run-10-characters "$WORK_DIR/run10.sfx" "set 106 $WORK_DIR/run-10-characters/out" "press 1"
SUMMARY_EVENTS=controls dialog_case run-11-characters "$WORK_DIR/run11.sfx" "set 106 $WORK_DIR/run-11-characters/out" "press 1"
dialog_case run-unchecked "$WORK_DIR/run10.sfx" "set 106 $WORK_DIR/run-unchecked/out" "check 111 0" "press 1"
dialog_case run-cannot-start "$WORK_DIR/run-missing.sfx" "set 106 $WORK_DIR/run-cannot-start/out" "press 1"
python3 "$E2E_DIR/make_zip.py" "$WORK_DIR/empty.zip" <(echo '[]')
make_sfx "$WORK_DIR/run-empty.sfx" "$WORK_DIR/empty.zip" --run "touch 1234"
dialog_case run-no-folder "$WORK_DIR/run-empty.sfx" "set 106 $WORK_DIR/run-no-folder/out" "press 1"
SUMMARY_EVENTS=controls dialog_case no-command "$WORK_DIR/plain.sfx" "set 106 $WORK_DIR/no-command/out" "press 1"

# --- unzipping again, an empty folder field, Help and About -------------------
dialog_case second-unzip "$WORK_DIR/plain.sfx" "set 106 $WORK_DIR/second-unzip/a" "press 1" \
    "set 106 $WORK_DIR/second-unzip/b" "press 1" "press 2"
expect_same_tree "$WORK_DIR/second-unzip/a" "$WORK_DIR/second-unzip/b"
dialog_case no-folder "$WORK_DIR/plain.sfx" "set 106 " "press 1" "press 104" "press 112"

# --- the abort question ---------------------------------------------------------
mkdir -p "$WORK_DIR/big"
head -c 400000 /dev/urandom >"$WORK_DIR/big/big.dat"
echo "after" >"$WORK_DIR/big/z-after.txt"
(cd "$WORK_DIR/big" && zip -q -0 ../big.zip big.dat z-after.txt)
make_sfx "$WORK_DIR/big.sfx" "$WORK_DIR/big.zip"
dialog_case abort-yes "$WORK_DIR/big.sfx" "set 106 $WORK_DIR/abort-yes/out" "interrupt 3 1" "answer yes" "press 1"
size=$(stat -c %s "$WORK_DIR/abort-yes/out/big.dat")
((size == 3 * 2048)) || fail "abort-yes: $size bytes written, expected the 3 stages before the question"
[[ ! -e $WORK_DIR/abort-yes/out/z-after.txt ]] || fail "abort-yes: the unzip went on"
dialog_case abort-no "$WORK_DIR/big.sfx" "set 106 $WORK_DIR/abort-no/out" "interrupt 3 0" "answer no" "press 1"
cmp "$WORK_DIR/big/big.dat" "$WORK_DIR/abort-no/out/big.dat" || fail "abort-no: the file differs"

# --- the archive utility ----------------------------------------------------------
# record-args writes the count of its arguments and each of them to ARGS_FILE.
mkdir -p "$WORK_DIR/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"$ARGS_FILE"\n' >"$WORK_DIR/bin/record-args"
chmod +x "$WORK_DIR/bin/record-args"
# On Windows it is a Windows program of the same name (record-args.exe).
! on_windows || cp "$WINDOWS_HELPERS/record-args.exe" "$WORK_DIR/bin/"
export ARGS_FILE="$WORK_DIR/args.txt"
# wait_for_arguments: until the started utility has written ARGS_FILE (it is
# not waited for), at most 10 s.
wait_for_arguments() {
    for _ in $(seq 50); do
        [[ -s $ARGS_FILE ]] && return
        sleep 0.2
    done
}
utility="$WORK_DIR/bin/record-args"
# name | the profile's zip value ("-" for none) | script lines before the press
utility_cases=(
    "utility-none|-|"
    "utility-plain|$utility|"
    "utility-words|$utility -n and more words|"
    "utility-own-name|C:\\X\\ORVANE|"
    "utility-own-name-lower|orvane|"
    "utility-own-name-ext|C:\\X\\ORVANE.EXE|"
    "utility-shift|$utility|shift 1"
)
for case in "${utility_cases[@]}"; do
    IFS='|' read -r name value before <<<"$case"
    if [[ $value == - ]]; then
        : >"$SFX_PROFILE"
    else
        printf '[extensions]\nzip=%s\n' "$value" >"$SFX_PROFILE"
    fi
    dialog_case "$name" "$WORK_DIR/plain.sfx" ${before:+"$before"} "press 113"
done
# An own path with a blank and no short form reaches the utility as one
# argument.
mkdir -p "$WORK_DIR/with blank"
cp "$WORK_DIR/plain.sfx" "$WORK_DIR/with blank/plain.sfx"
printf '[extensions]\nzip=%s\n' "$utility" >"$SFX_PROFILE"
rm -f "$ARGS_FILE"
dialog_case utility-blank-path "$WORK_DIR/with blank/plain.sfx" "press 113"
wait_for_arguments
expect_equal "utility-blank-path: arguments" "1" "$(head -n 1 "$ARGS_FILE")"

# --- programs planted in the current folder -----------------------------------------
# A program name without a separator is looked up on PATH only: a program of
# that name left in the unzip-to folder (often a shared one) or in the
# current folder never runs in place of the user's. Each planted program
# leaves a mark when it runs.
planted() {  # planted PATH: an executable at PATH that marks PATH.ran
    printf '#!/bin/sh\ntouch "$0.ran"\n' >"$1"
    chmod +x "$1"
}
make_sfx "$WORK_DIR/run-ls.sfx" "$WORK_DIR/src" --run "ls"
mkdir -p "$WORK_DIR/run-planted/out"
planted "$WORK_DIR/run-planted/out/ls"
dialog_case run-planted "$WORK_DIR/run-ls.sfx" "set 106 $WORK_DIR/run-planted/out" "press 1" >/dev/null
printf '[extensions]\nzip=record-args\n' >"$SFX_PROFILE"
planted "$WORK_DIR/record-args"
rm -f "$ARGS_FILE"
CASE_ENV=("PATH=$WORK_DIR/bin:$PATH")
! on_windows || CASE_ENV=("WINEPATH=$WORK_DIR/bin;$WINEPATH")  # wine's PATH
dialog_case utility-planted "$WORK_DIR/plain.sfx" "press 113"
CASE_ENV=()
wait_for_arguments
expect_equal "utility-planted: the utility on PATH ran" "1" "$(head -n 1 "$ARGS_FILE")"
sleep 0.5
for mark in "$WORK_DIR/run-planted/out/ls.ran" "$WORK_DIR/record-args.ran"; do
    [[ ! -e $mark ]] || fail "the planted ${mark%.ran} ran"
done

# --- a profile that is no file ------------------------------------------------------
# Only a regular file is read as the profile, and only its first 64 KiB: a
# device or a FIFO named as the profile is none (the utility is missing), a
# sparse file of 4 GiB without a line feed costs no more than 64 KiB, and the
# button answers at once.
mkfifo "$WORK_DIR/profile.fifo"
truncate -s 4G "$WORK_DIR/profile.huge"
for name in zero:/dev/zero urandom:/dev/urandom fifo:"$WORK_DIR/profile.fifo" huge:"$WORK_DIR/profile.huge"; do
    CASE_ENV=("SFX_PROFILE=${name#*:}")
    RUN_AS="timeout 20" dialog_case "utility-profile-${name%%:*}" "$WORK_DIR/plain.sfx" "press 113"
done
CASE_ENV=()
