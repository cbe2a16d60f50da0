#!/usr/bin/env bash
# make-tree.sh DIR: the tree every producer zips: text that deflates, noise
# that does not, an empty file and an empty folder, a name beyond ASCII, and
# a shared library (which zipalign -p aligns to a page).
set -euo pipefail
TREE=$1
rm -rf "$TREE" && mkdir -p "$TREE/docs/deep" "$TREE/empty" "$TREE/lib"
echo "hello" > "$TREE/readme.txt"
printf 'grüße\n' > "$TREE/docs/Größe.txt"
: > "$TREE/docs/zero.txt"
seq 1 20000 > "$TREE/docs/deep/numbers.txt"
head -c 50000 /dev/urandom > "$TREE/noise.bin"
head -c 3000 /dev/urandom > "$TREE/lib/libdemo.so"
