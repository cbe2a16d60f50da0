#!/usr/bin/env bash
# Includes that go the wrong way, each planted in every spelling the
# compiler accepts. In a copy of the tree, the layer check must pass the
# copy as it stands and, run on the planted file, name its file and line. With BUILD, the
# include roots must stop each too: the one file, planted, is preprocessed
# with its own flags from BUILD's compile_commands.json and must fail on
# the planted header, where the file as it stands preprocesses (one file
# at a time, no rebuild). A "../room/file.h" is found beside the including
# file, where no include root can stop it: the layer check alone refuses
# that spelling.
#
#   tests/layers_test.sh ROOT SCRATCH [BUILD]
set -euo pipefail
root=$1
scratch=$2
build=${3:-}
check=$root/tools/check-layers.sh

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$root/src" "$root/tools" "$scratch/"
if ! bash "$check" "$scratch" 2>"$scratch/clean.txt"; then
    echo "FAIL: the copy as it stands does not pass:" >&2
    cat "$scratch/clean.txt" >&2
    exit 1
fi

# The folder and the command that compile source, the command made to
# preprocess the file given instead (the source's folder searched first for
# "..." includes, as for the source) into nothing: one word per line.
command_for() {
    python3 - "$build/compile_commands.json" "$1" "$2" <<'EOF'
import json, os, shlex, sys
database, source, planted = sys.argv[1:]
for entry in json.load(open(database)):
    if os.path.realpath(os.path.join(entry["directory"], entry["file"])) != os.path.realpath(source):
        continue
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word == "-c":
            pass
        elif os.path.realpath(os.path.join(entry["directory"], word)) == os.path.realpath(source):
            out.append(planted)
        else:
            out.append(word)
    out[1:1] = ["-E", "-o", os.devnull, "-iquote", os.path.dirname(os.path.realpath(source))]
    print("\n".join([entry["directory"]] + out))
    sys.exit(0)
sys.exit("no compile command for " + source)
EOF
}

# preprocess SOURCE PLANTED: runs the command, its output in
# $scratch/compiled.txt.
preprocess() {
    local words
    mapfile -t words < <(command_for "$1" "$2")
    [ "${#words[@]}" -gt 1 ] || return 2
    (cd "${words[0]}" && "${words[@]:1}") >"$scratch/compiled.txt" 2>&1
}

# The compiler against one planted file: FILE, the lines planted after its
# first line.
compile_planted() {
    local file=$1 lines=$2 source=$root/$1 copy header
    copy=$scratch/compiled-$(basename "$file")
    header=$(printf '%b\n' "$lines" | head -n 1 | sed -E 's/.*[<"]([^>"]+)[>"].*/\1/')
    cp "$source" "$copy"
    if ! preprocess "$source" "$copy"; then
        echo "FAIL: $file does not preprocess as it stands:" >&2
        cat "$scratch/compiled.txt" >&2
        return 1
    fi
    { head -n 1 "$source"; printf '%b\n' "$lines"; tail -n +2 "$source"; } >"$copy"
    if preprocess "$source" "$copy"; then
        echo "FAIL: compiled with $file: $lines" >&2
        return 1
    elif ! grep -qF "$header" "$scratch/compiled.txt"; then
        echo "FAIL: $file: $lines: did not compile, but not for $header:" >&2
        cat "$scratch/compiled.txt" >&2
        return 1
    fi
}

failures=0
# file | the lines planted after its first line
while IFS='|' read -r file lines; do
    [ -n "$file" ] || continue
    cp "$root/$file" "$scratch/$file.kept"
    { head -n 1 "$root/$file"; printf '%b\n' "$lines"; tail -n +2 "$root/$file"; } >"$scratch/$file"
    if bash "$check" "$scratch" "$file" 2>"$scratch/out.txt"; then
        echo "FAIL: passed with $file: $lines" >&2
        failures=$((failures + 1))
    elif ! grep -q "^$file:2: " "$scratch/out.txt"; then
        echo "FAIL: $file: $lines: not named at line 2:" >&2
        cat "$scratch/out.txt" >&2
        failures=$((failures + 1))
    fi
    mv "$scratch/$file.kept" "$scratch/$file"
    case $lines in
    *'"../'*) ;;
    *) if [ -n "$build" ] && ! compile_planted "$file" "$lines"; then failures=$((failures + 1)); fi ;;
    esac
done <<'EOF'
src/platform/memory.cpp|#include <startup/startup.h>
src/platform/memory.cpp|    #include <startup/startup.h>
src/platform/memory.cpp|    #include "startup/startup.h"
src/platform/memory.cpp|#  include "startup/startup.h"
src/platform/memory.cpp|#include "../startup/startup.h"
src/inflate/inflate.cpp|#include "ui/progress.h"
src/state/text_slots.cpp|#include "fileio/file_layer.h"
src/fileio/dos_error.cpp|#include "inflate/staging.h"
src/archive/archive_walk.cpp|#include "ui/main_dialog.h"
src/ui/progress.cpp|#include "startup/startup.h"
tools/mksfx/main.cpp|#include "platform/dialog_manager.h"\n#include "hosts/posix/posix_host.h"
tools/mksfx/main.cpp|#include "hosts/posix/posix_host.h"
src/hosts/posix/posix_host.cpp|#include "backends/headless/headless_backend.h"
src/backends/headless/headless_backend.cpp|#include "hosts/posix/posix_host.h"
EOF
exit $((failures > 0))
