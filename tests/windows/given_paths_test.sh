#!/usr/bin/env bash
# Under wine: folders whose names the character sets lack. The command line
# reads Windows' UTF-16 arguments, and a folder given there, in the dialog's
# field or as TEMP is handed to the program by its 8.3 aliases where it
# exists; a name that has none is refused, never made into another name
# (no "Omega" for "Ωmega", no "???" for "日本語").
set -euo pipefail
. "$E2E_DIR/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src" "$WORK_DIR/Загрузки/日本" "$WORK_DIR/Ωexists"
echo "hello" >"$WORK_DIR/src/hello.txt"
make_sfx "$WORK_DIR/hello.exe" "$WORK_DIR/src"

# What the folder holds beside the program and its input: every other name.
made() {
    (cd "$WORK_DIR" && find . -mindepth 1 -path ./src -prune -o -path ./windows -prune -o -path ./temp -prune \
        -o ! -name 'hello.exe' ! -name '*.jsonl' ! -name profile.ini -printf '%P\n' | LC_ALL=C sort)
}

# by_option FOLDER: unzips with -d FOLDER; prints the exit code.
by_option() {
    local code=0
    "${SFX_RUN[@]}" "$WORK_DIR/hello.exe" -d "$1" >"$WORK_DIR/windows/out.txt" 2>&1 || code=$?
    echo "exit $code"
}

# by_dialog FOLDER: types FOLDER into the dialog's field and unzips; prints
# the boxes shown and the exit code.
by_dialog() {
    printf 'set 106 %s\npress 1\n' "$1" | EXPECT_EXIT="*" run_sfx "$WORK_DIR/hello.exe" "$WORK_DIR/t.jsonl"
    transcript_summary "$WORK_DIR/t.jsonl" messagebox exit
}

expect_lines() {  # expect_lines WHAT EXPECTED ACTUAL
    diff -u <(echo "$2") <(echo "$3") || fail "$1"
}

expect_lines "-d under Загрузки/日本" "exit 0" "$(by_option "$WORK_DIR/Загрузки/日本/out")"
expect_lines "-d of a new Zé" "exit 0" "$(by_option "$WORK_DIR/Zé")"
expect_lines "the dialog into an existing Ωexists" "box 0 ok: 1 files unzipped successfully
exit 0" "$(by_dialog "$WORK_DIR/Ωexists")"
aliased="Zé
Zé/hello.txt
Ωexists
Ωexists/hello.txt
Загрузки
Загрузки/日本
Загрузки/日本/out
Загрузки/日本/out/hello.txt"
expect_lines "what -d and the dialog made" "$aliased" "$(made)"
echo "ok folders the sets lack, by their aliases"

expect_lines "-d of a new Ωmega" "exit 60" "$(by_option "$WORK_DIR/Ωmega")"
grep -q 'Could not create .*?mega' "$WORK_DIR/windows/out.txt" || fail "-d Ωmega: $(cat "$WORK_DIR/windows/out.txt")"
for folder in Ωmega 日本語; do
    by_dialog "$WORK_DIR/$folder" | grep -q '^exit 60$' || fail "the dialog into a new $folder was not refused"
done
expect_lines "nothing made for names without aliases" "$aliased" "$(made)"
echo "ok a new folder the sets lack is refused, never made under another name"

# The dialog's proposal: TEMP (wine's registry gives it E2E_TEMP's value)
# under a folder the sets lack.
E2E_TEMP="$WORK_DIR/Загрузки/日本/tmp"
mkdir -p "$E2E_TEMP"
printf 'press 1\n' | E2E_TEMP="$E2E_TEMP" run_sfx "$WORK_DIR/hello.exe" "$WORK_DIR/t.jsonl"
[[ $(find "$E2E_TEMP" -name hello.txt | wc -l) == 1 ]] || fail "the proposal under TEMP: $(find "$WORK_DIR/Загрузки")"
echo "ok the proposal under a TEMP the sets lack"

# The program's own path longer than the file layer holds: its aliases.
long="$WORK_DIR/$(printf 'l%.0s' {1..60})/$(printf 'o%.0s' {1..60})/$(printf 'n%.0s' {1..60})/$(printf 'g%.0s' {1..60})"
mkdir -p "$long"
cp "$WORK_DIR/hello.exe" "$long/hello.exe"
"${SFX_RUN[@]}" "$long/hello.exe" -l >"$WORK_DIR/windows/list.txt" 2>&1 || fail "a stub at a long path: $(cat "$WORK_DIR/windows/list.txt")"
grep -q 'hello.txt' "$WORK_DIR/windows/list.txt" || fail "a stub at a long path lists: $(cat "$WORK_DIR/windows/list.txt")"
echo "ok a stub at a ${#long}-character path"
