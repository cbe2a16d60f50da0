#!/usr/bin/env bash
# Archives made by other archivers, extracted by the self-extractor and by
# Info-ZIP unzip: the trees must agree byte for byte and in their
# modification times, and the run must end with the count of files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

# The source tree: nested folders, empty files and folders, text, binary
# data, a file larger than the 32 KiB window, a name with blanks. Every
# modification time is on an even second, which DOS times can hold.
src="$WORK_DIR/src"
mkdir -p "$src/docs/deep/deeper" "$src/empty folder" "$src/data"
echo "hello, world" >"$src/hello.txt"
: >"$src/empty.txt"
: >"$src/docs/deep/deeper/also empty"
seq 1 40000 >"$src/data/numbers.txt"
head -c 300000 /dev/urandom >"$src/data/random.bin"
python3 -c "import sys; sys.stdout.write(''.join(f'line {i % 97} of a repeating text\n' for i in range(5000)))" \
    >"$src/docs/deep/repeat.txt"
printf 'short\r\nlines\r\n' >"$src/docs/dos text.txt"
i=0
while IFS= read -r path; do
    touch -d "@$((1700000000 + 2 * i))" "$path"
    i=$((i + 1))
done < <(find "$src" -mindepth 1)

# name | command that writes the archive $1 from the current folder (src)
makers=(
    "zip-stored|zip -q -r -0 \$1 ."
    "zip-default|zip -q -r -6 \$1 ."
    "zip-best|zip -q -r -9 \$1 ."
    "zip-comment|zip -q -r \$1 . && echo 'an archive comment' | zip -q -z \$1"
    "7z-stored|7z a -bso0 -bsp0 -tzip -mx0 \$1 ."
    "7z-deflated|7z a -bso0 -bsp0 -tzip -mx5 \$1 ."
    "7z-best|7z a -bso0 -bsp0 -tzip -mx9 \$1 ."
    "python-stored|python3 $E2E_DIR/python_zip.py stored \$1"
    "python-deflated|python3 $E2E_DIR/python_zip.py deflated \$1"
    "python-streamed|python3 $E2E_DIR/python_zip.py streamed - | cat >\$1"
    "bsdtar|bsdtar -c -f \$1 --format zip *"
    "jar|jar cf \$1 ."
)

for maker in "${makers[@]}"; do
    name=${maker%%|*}
    command=${maker#*|}
    case_dir="$WORK_DIR/$name"
    mkdir -p "$case_dir"
    archive="$case_dir/archive.zip"
    (cd "$src" && bash -c "$command" make "$archive") || fail "$name: the archive could not be made"

    unzip -q -o -d "$case_dir/expected" "$archive"
    make_sfx "$case_dir/test.sfx" "$archive"
    run_sfx "$case_dir/test.sfx" "$case_dir/transcript.jsonl" <<SCRIPT
set 106 $case_dir/out
press 1
SCRIPT
    expect_same_tree "$case_dir/expected" "$case_dir/out"
    files=$(find "$case_dir/expected" -type f | wc -l)
    expect_equal "$name: last message" "$files files unzipped successfully" "$(last_box_text "$case_dir/transcript.jsonl")"
    echo "ok $name ($files files)"
done
