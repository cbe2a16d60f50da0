#!/usr/bin/env bash
# The layer check against includes that go the wrong way, each planted in a
# copy of the tree in every spelling the compiler accepts: the check must
# name the file and line of each, and pass the copy as it stands.
#
#   tests/layers_test.sh ROOT SCRATCH
set -euo pipefail
root=$1
scratch=$2
check=$root/tools/check-layers.sh

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$root/src" "$root/tools" "$scratch/"
if ! bash "$check" "$scratch" 2>"$scratch/clean.txt"; then
    echo "FAIL: the copy as it stands does not pass:" >&2
    cat "$scratch/clean.txt" >&2
    exit 1
fi

failures=0
# file | the lines planted after its first line
while IFS='|' read -r file lines; do
    [ -n "$file" ] || continue
    cp "$root/$file" "$scratch/$file.kept"
    { head -n 1 "$root/$file"; printf '%b\n' "$lines"; tail -n +2 "$root/$file"; } >"$scratch/$file"
    if bash "$check" "$scratch" 2>"$scratch/out.txt"; then
        echo "FAIL: passed with $file: $lines" >&2
        failures=$((failures + 1))
    elif ! grep -q "^$file:2: " "$scratch/out.txt"; then
        echo "FAIL: $file: $lines: not named at line 2:" >&2
        cat "$scratch/out.txt" >&2
        failures=$((failures + 1))
    fi
    mv "$scratch/$file.kept" "$scratch/$file"
done <<'EOF'
src/platform/memory.cpp|#include <startup/startup.h>
src/platform/memory.cpp|    #include "startup/startup.h"
src/platform/memory.cpp|#  include "startup/startup.h"
src/platform/memory.cpp|#include "../startup/startup.h"
src/inflate/inflate.cpp|#include "ui/progress.h"
src/fileio/dos_error.cpp|#include "inflate/staging.h"
src/archive/archive_walk.cpp|#include "ui/main_dialog.h"
tools/mksfx/main.cpp|#include "platform/dialog_manager.h"\n#include "hosts/posix/posix_host.h"
tools/mksfx/main.cpp|#include "hosts/posix/posix_host.h"
src/hosts/posix/posix_host.cpp|#include "backends/headless/headless_backend.h"
EOF
exit $((failures > 0))
