#!/usr/bin/env bash
# Installer mode (mksfx --installer): the file unzips into a new private
# folder under TEMP, runs its command from there, waits for it, exits with
# its exit code and removes the folder, never following a link. --keep and
# -d keep the files; a failed unzip, a SIGTERM mid-unzip and a dialog closed
# before unzipping remove what was written. Through the dialog (headless),
# the folder field shows the folder made and cannot be edited, and the
# run-after check box cannot be cleared.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup
W=$WORK_DIR
mkdir -p "$TEMP" "$W/outside/folder"

# damage_stored_data SFX COPY: COPY is SFX with one byte of the stored
# entry data "the archive's data" changed, so that its CRC-32 no longer
# matches.
damage_stored_data() {
    python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.rfind(b"the archive's data")
if at < 0:
    sys.exit("the stored data are not found")
data[at] ^= 0x20
open(sys.argv[2], "wb").write(data)
PY
}

# On Windows the setup is the tests' report program, which prints where it
# ran and exits with the code it is given: the folder is made, the setup
# runs there, its code comes back, and the folder is gone; --keep keeps it;
# the dialog's Close removes the new, empty one.
if on_windows; then
    mkdir -p "$W/wsrc"
    cp "$WINDOWS_HELPERS/report.exe" "$W/wsrc/setup.exe"
    echo "the archive's data" >"$W/wsrc/data.txt"
    make_sfx "$W/inst.exe" "$W/wsrc" --installer --run "setup.exe 7"
    for keep in "" --keep; do
        code=0
        out=$("${SFX_RUN[@]}" "$W/inst.exe" -q $keep </dev/null 2>&1) || code=$?
        expect_exit "the installer ${keep:-without --keep}" 7 "$code"
        [[ $out == *"program of sfx-install-"*" ran in sfx-install-"*" with: 7"* ]] ||
            fail "the setup did not run in the installer's folder: $out"
        if [[ -n $keep ]]; then
            [[ -f $(echo "$TEMP"/sfx-install-*/data.txt) ]] || fail "--keep: the folder is not kept: $(ls -A "$TEMP")"
            rm -rf "$TEMP"/sfx-install-*
        fi
        [[ -z $(ls -A "$TEMP") ]] || fail "left under TEMP: $(ls -A "$TEMP")"
    done
    run_sfx "$W/inst.exe" "$W/close.jsonl" <<'SCRIPT'
press 2
SCRIPT
    [[ -z $(ls -A "$TEMP") ]] || fail "the dialog's Close left: $(ls -A "$TEMP")"
    # A failed unzip (stored data that no longer match their CRC-32) runs
    # nothing and removes what it wrote.
    damage_stored_data "$W/inst.exe" "$W/damaged.exe"
    code=0
    out=$("${SFX_RUN[@]}" "$W/damaged.exe" -q </dev/null 2>&1) || code=$?
    expect_exit "a failed unzip" 2 "$code"
    [[ $out != *"program of"* ]] || fail "a failed unzip ran the setup: $out"
    [[ -z $(ls -A "$TEMP") ]] || fail "a failed unzip left: $(ls -A "$TEMP")"
    echo "installer: all passed"
    exit 0
fi
echo "keep me" >"$W/outside/target.txt"
echo "keep me too" >"$W/outside/folder/inside.txt"

# The setup records where it ran and what it found, plants links to what
# lies outside and files of its own, and ends with the code it was given.
mkdir -p "$W/src/sub"
cat >"$W/src/setup.sh" <<SETUP
#!/bin/sh
pwd >"$W/ran-in.txt"
cat sub/data.txt >>"$W/ran-in.txt"
ln -s "$W/outside/target.txt" link-to-file
ln -s "$W/outside/folder" link-to-folder
mkdir -p made/by/setup && echo x >made/by/setup/file && chmod 500 made/by
exit \${SETUP_EXIT:-7}
SETUP
echo "the archive's data" >"$W/src/sub/data.txt"
make_sfx "$W/inst.sfx" "$W/src" --installer --run "./setup.sh"
"$MKSFX" --info "$W/inst.sfx" | grep -qx "marks: installer" || fail "not marked as an installer"

# Nothing is left under TEMP, and what the links named is intact.
expect_clean() {
    [[ -z $(ls -A "$TEMP") ]] || fail "$1: left under TEMP: $(ls -A "$TEMP")"
    [[ $(cat "$W/outside/target.txt") == "keep me" ]] || fail "$1: the link's target changed"
    [[ $(cat "$W/outside/folder/inside.txt") == "keep me too" ]] || fail "$1: the linked folder changed"
}

# The command line: the setup runs in a folder of its own, its exit code is
# the run's, and the folder is gone.
code=0
"$W/inst.sfx" -q >"$W/out.txt" 2>&1 || code=$?
expect_exit "the command line" 7 "$code"
ran_in=$(head -n 1 "$W/ran-in.txt")
[[ $ran_in == "$TEMP"/sfx-install-* ]] || fail "the setup ran in $ran_in"
[[ $(sed -n 2p "$W/ran-in.txt") == "the archive's data" ]] || fail "the setup did not find the archive's files"
[[ ! -e $ran_in ]] || fail "the installer's folder is left: $ran_in"
expect_clean "the command line"

# --keep keeps the folder, its files and the setup's.
code=0
SETUP_EXIT=0 "$W/inst.sfx" -q --keep >"$W/out.txt" 2>&1 || code=$?
expect_exit "--keep" 0 "$code"
kept=$(head -n 1 "$W/ran-in.txt")
[[ -f $kept/sub/data.txt && -L $kept/link-to-file ]] || fail "--keep: $kept not kept"
[[ $(stat -c %a "$kept") == 700 ]] || fail "--keep: the folder's mode is $(stat -c %a "$kept"), not 700"
chmod -R u+w "$kept" && rm -rf "$kept"

# -d names a folder the user keeps.
code=0
"$W/inst.sfx" -q -d "$W/chosen" >"$W/out.txt" 2>&1 || code=$?
expect_exit "-d" 7 "$code"
[[ $(head -n 1 "$W/ran-in.txt") == "$W/chosen" && -f $W/chosen/sub/data.txt ]] || fail "-d: not unzipped into $W/chosen"
expect_clean "-d"

# A failed unzip (an entry whose data no longer match its CRC-32) runs
# nothing and removes what it wrote.
rm -f "$W/ran-in.txt"
damage_stored_data "$W/inst.sfx" "$W/damaged.sfx"
chmod +x "$W/damaged.sfx"
code=0
"$W/damaged.sfx" -q >"$W/out.txt" 2>&1 || code=$?
expect_exit "a failed unzip" 2 "$code"
[[ ! -e $W/ran-in.txt ]] || fail "a failed unzip ran the setup"
expect_clean "a failed unzip"

# SIGTERM mid-unzip: the abort's exit code, and nothing left.
python3 - "$W/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(40000):
        z.writestr(f"d{i // 1000}/f{i}.txt", "")
    z.writestr("setup.sh", "#!/bin/sh\nexit 0\n")
PY
make_sfx "$W/many.sfx" "$W/many.zip" --installer --run "./setup.sh"
"$W/many.sfx" -q >"$W/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 2000); do
    compgen -G "$TEMP/sfx-install-*/d0/*" >/dev/null && break
    sleep 0.005
done
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
expect_exit "SIGTERM mid-unzip" 80 "$code"
expect_clean "SIGTERM mid-unzip"

# SIGTERM while the setup runs: passed on to it, and the folder still
# removed once it has ended (a shell ended by SIGTERM: 128 + 15).
mkdir -p "$W/waiting"
cat >"$W/waiting/setup.sh" <<SETUP
#!/bin/sh
: >"$W/setup-started"
for i in \$(seq 1 200); do sleep 0.05; done
SETUP
make_sfx "$W/waiting.sfx" "$W/waiting" --installer --run "./setup.sh"
rm -f "$W/setup-started"
"$W/waiting.sfx" -q >"$W/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 400); do
    [[ -e $W/setup-started ]] && break
    sleep 0.025
done
[[ -e $W/setup-started ]] || fail "the waiting setup did not start"
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
expect_exit "SIGTERM while the setup runs" 143 "$code"
expect_clean "SIGTERM while the setup runs"

# The dialog: the folder made is shown and cannot be edited, the command
# cannot be left out; Unzip runs the flow, Close removes the empty folder.
SETUP_EXIT=3 EXPECT_EXIT=3 run_sfx "$W/inst.sfx" "$W/unzip.jsonl" <<'SCRIPT'
press 1
SCRIPT
grep '"event":"dialog"' "$W/unzip.jsonl" | python3 -c '
import json, sys
controls = {c["id"]: c for c in json.loads(sys.stdin.readline())["controls"]}
folder, run = controls[106], controls[111]
assert not folder["enabled"] and "sfx-install-" in folder["text"], folder
assert run["checked"] and not run["enabled"] and run["visible"], run
' || fail "the dialog does not show the installer's folder and command as fixed"
expect_clean "the dialog's Unzip"
run_sfx "$W/inst.sfx" "$W/close.jsonl" <<'SCRIPT'
press 2
SCRIPT
expect_clean "the dialog's Close"

# mksfx: an installer needs its command, and makes its own folder.
for arguments in "--installer" "--installer --run ./setup.sh --folder /opt/x"; do
    code=0
    "$MKSFX" $arguments "$W/src" -o "$W/bad.sfx" 2>/dev/null || code=$?
    expect_exit "mksfx $arguments" 2 "$code"
done
echo "installer: all passed"
