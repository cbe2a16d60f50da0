#!/usr/bin/env bash
# Under wine: every file an unzip writes is a new file, and no link below the
# unzip folder is followed. A hard link, a planted file, a link and a
# dangling link where entries go are replaced: what other names of the old
# files see stays as it was. A link to a folder on the way is refused with
# the message of a file that cannot be created, wherever it stands below the
# unzip folder; the unzip folder itself may be a link (the user's own). The
# links are made on the Linux side: wine shows a symbolic link to a folder as
# a reparse point, and makes no links of its own (CreateSymbolicLinkW makes
# nothing).
set -euo pipefail
. "$E2E_DIR/lib.sh"
e2e_setup

# unzip_into CASE_DIR FOLDER ENTRIES_JSON: unzips an archive of the entries
# into FOLDER (relative to CASE_DIR) through the dialog; prints the boxes
# shown and the exit code.
unzip_into() {
    local dir=$1 folder=$2
    echo "$3" >"$dir/entries.json"
    python3 "$E2E_DIR/make_zip.py" "$dir/archive.zip" "$dir/entries.json"
    craft_sfx "$dir/test.sfx" "$dir/archive.zip"
    printf 'set 106 %s\npress 1\n' "$folder" >"$dir/script"
    (cd "$dir" && EXPECT_EXIT="*" run_sfx "$dir/test.sfx" "$dir/transcript.jsonl" <"$dir/script")
    transcript_summary "$dir/transcript.jsonl" messagebox exit
}

# What is under a folder: files with their contents, links with their
# targets, and nothing else (no temporary name left behind).
contents() {
    (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | while read -r name; do
        if [[ -L $name ]]; then
            echo "$name -> $(readlink "$name")"
        elif [[ -d $name ]]; then
            echo "$name/"
        else
            echo "$name: $(cat "$name")"
        fi
    done)
}

expect_lines() {  # expect_lines WHAT EXPECTED ACTUAL
    diff -u <(echo "$2") <(echo "$3") || fail "$1"
}

# --- files where entries go -------------------------------------------------
dir="$WORK_DIR/replaced"
mkdir -p "$dir/out" "$dir/elsewhere"
printf 'outside' >"$dir/elsewhere/hard.txt"
printf 'outside' >"$dir/elsewhere/linked.txt"
ln "$dir/elsewhere/hard.txt" "$dir/out/victim.txt"
printf 'planted' >"$dir/out/planted.txt"
ln "$dir/out/planted.txt" "$dir/elsewhere/planter.txt"  # the planter's own name for it
ln -s ../elsewhere/linked.txt "$dir/out/link.txt"
ln -s ../elsewhere/nowhere.txt "$dir/out/dangling.txt"
expect_lines "files where entries go" "box 0 ok: 4 files unzipped successfully
exit 0" "$(unzip_into "$dir" out '[{"name": "victim.txt", "data": "new v"}, {"name": "planted.txt", "data": "new p"},
    {"name": "link.txt", "data": "new l"}, {"name": "dangling.txt", "data": "new d"}]')"
expect_lines "the unzip folder" "dangling.txt: new d
link.txt: new l
planted.txt: new p
victim.txt: new v" "$(contents "$dir/out")"
expect_lines "the files outside" "hard.txt: outside
linked.txt: outside
planter.txt: planted" "$(contents "$dir/elsewhere")"
echo "ok files where entries go are replaced"

# --- an entry that fails keeps the old file --------------------------------
dir="$WORK_DIR/failed"
mkdir -p "$dir/out"
printf 'old' >"$dir/out/cut.txt"
echo '[{"name": "cut.txt", "size": 3000}]' >"$dir/entries.json"
python3 "$E2E_DIR/make_zip.py" "$dir/whole.zip" "$dir/entries.json"
head -c 1000 "$dir/whole.zip" >"$dir/archive.zip"  # the data cut short
craft_sfx "$dir/test.sfx" "$dir/archive.zip" --no-probe
printf 'set 106 out\npress 1\n' | (cd "$dir" && EXPECT_EXIT=51 run_sfx "$dir/test.sfx" "$dir/transcript.jsonl")
expect_lines "an entry cut short" "cut.txt: old" "$(contents "$dir/out")"
echo "ok an entry that fails keeps the old file"

# --- links to folders on the way --------------------------------------------
for way in sub deep/sub; do
    dir="$WORK_DIR/folder-link-${way//\//-}"
    mkdir -p "$dir/out/deep" "$dir/elsewhere/sub"
    ln -s "$dir/elsewhere/sub" "$dir/out/$way"
    expect_lines "a link at $way" "box 16 ok: Can't create output file: out\\${way//\//\\}\\in.txt
exit 60" "$(unzip_into "$dir" out "[{\"name\": \"$way/in.txt\", \"data\": \"in sub\"}]")"
    expect_lines "nothing written through the link at $way" "sub/" "$(contents "$dir/elsewhere")"
    echo "ok a link to a folder at $way is refused"
done

# --- the unzip folder itself a link ------------------------------------------
dir="$WORK_DIR/folder-is-link"
mkdir -p "$dir/real"
ln -s real "$dir/chosen"
expect_lines "a link as the unzip folder" "box 0 ok: 1 files unzipped successfully
exit 0" "$(unzip_into "$dir" chosen '[{"name": "a/in.txt", "data": "in a"}]')"
expect_lines "the unzip folder's link followed" "a/
a/in.txt: in a" "$(contents "$dir/real")"
echo "ok the unzip folder may be a link"
