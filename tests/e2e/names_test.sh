#!/usr/bin/env bash
# Names in any script. A file marked "utf8" runs with UTF-8 as both
# character sets: names pass as they are, to the disk, the transcript and
# the command line. Under folders whose names the DOS set lacks, a classic
# file lands where the user chose too.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

# names_zip ZIP NAME=CONTENT...: a zip archive (UTF-8 names, flag bit 11).
names_zip() {
    python3 - "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for item in sys.argv[2:]:
        name, content = item.split("=", 1)
        info = zipfile.ZipInfo(name, (2025, 1, 1, 12, 0, 0))
        archive.writestr(info, content)
PY
}

# Windows' console lines end in CR LF.
plain_lines() { tr -d '\r'; }

base="$WORK_DIR/Загрузки/日本"
mkdir -p "$base"
names_zip "$WORK_DIR/utf8.zip" "日本.txt=nihon" "Ελληνικά/ω.txt=omega" "€uro.txt=euro" "plain.txt=ascii"
craft_sfx "$WORK_DIR/utf8.sfx" "$WORK_DIR/utf8.zip" --marks utf8

# -d under a folder the DOS set lacks: the names come back as they were.
code=0
"${SFX_RUN[@]}" "$WORK_DIR/utf8.sfx" -d "$base/out" >"$WORK_DIR/d.out" 2>&1 || code=$?
expect_exit "utf8 -d" 0 "$code"
expect_equal "utf8 -d tree" "$(printf '%s\n' plain.txt Ελληνικά/ω.txt €uro.txt 日本.txt | LC_ALL=C sort)" \
    "$(cd "$base/out" && find . -type f -printf '%P\n' | LC_ALL=C sort)"
expect_equal "utf8 -d content" "omega" "$(cat "$base/out/Ελληνικά/ω.txt")"
plain_lines <"$WORK_DIR/d.out" | sed "s|$WORK_DIR|\$WORK|g" >"$WORK_DIR/d.shown"
expect_golden names/utf8-d.out "$WORK_DIR/d.shown"

# -l shows the names as they are.
"${SFX_RUN[@]}" "$WORK_DIR/utf8.sfx" -l | plain_lines | cut -c31- >"$WORK_DIR/l.out"
expect_golden names/utf8-l.out "$WORK_DIR/l.out"

# The dialog proposes TEMP, under the same folders; the transcript names
# the files in UTF-8.
TEMP="$base/temp" E2E_TEMP="$base/temp" run_sfx "$WORK_DIR/utf8.sfx" "$WORK_DIR/utf8.jsonl" <<<"press 1"
expect_equal "utf8 TEMP" euro "$(cat "$base/temp/€uro.txt")"
expect_golden names/utf8-dialog.txt <(transcript_summary "$WORK_DIR/utf8.jsonl" text messagebox exit)
echo "ok utf8 file"

# A classic file under the same folders: -d, TEMP and the Windows folder's
# TEMP that the dialog proposes all name folders the DOS set lacks; the
# host hands them over as aliases, and the files land where the user chose.
names_zip "$WORK_DIR/classic.zip" "a/b.txt=bee" "readme.txt=read me"
craft_sfx "$WORK_DIR/classic.sfx" "$WORK_DIR/classic.zip"
code=0
"${SFX_RUN[@]}" "$WORK_DIR/classic.sfx" -d "$base/out-d" >"$WORK_DIR/classic-d.out" 2>&1 || code=$?
expect_exit "classic -d" 0 "$code"
expect_equal "classic -d" "bee" "$(cat "$base/out-d/a/b.txt")"
mkdir -p "$base/temp-classic"
TEMP="$base/temp-classic" E2E_TEMP="$base/temp-classic" run_sfx "$WORK_DIR/classic.sfx" "$WORK_DIR/classic-temp.jsonl" <<<"press 1"
expect_equal "classic TEMP" "read me" "$(cat "$base/temp-classic/readme.txt")"
if on_windows; then
    echo "skip the Windows folder's TEMP: wine sets TEMP"
else
    (unset TEMP; SFX_WINDIR="$base/windows" run_sfx "$WORK_DIR/classic.sfx" "$WORK_DIR/classic-windir.jsonl" <<<"press 1")
    expect_equal "classic Windows folder" "bee" "$(cat "$base/windows/TEMP/a/b.txt")"
fi
[[ -z $(find "$WORK_DIR" -name '*~*' -o -name '*\?*') ]] || fail "an alias or a best fit became a folder"

# A self-extractor whose own path is longer than the file layer holds is
# handed a shorter one, and starts.
deep="$WORK_DIR"
for part in $(seq 6); do deep="$deep/$(printf "folder$part%.0s" {1..6})"; done
mkdir -p "$deep"
cp "$WORK_DIR/classic.sfx" "$deep/"
(( ${#deep} > 293 )) || fail "the deep folder is not deep enough"
code=0
(cd "$deep" && "${SFX_RUN[@]}" ./classic.sfx -t) >"$WORK_DIR/deep.out" 2>&1 || code=$?
expect_exit "deep -t" 0 "$code"
expect_equal "deep -t" "No errors detected in 2 files." "$(plain_lines <"$WORK_DIR/deep.out" | tail -n 1)"
echo "ok classic file"
