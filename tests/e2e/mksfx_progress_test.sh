#!/usr/bin/env bash
# What mksfx tells while and after it works: one summary line on standard
# output (entries, sizes in and out, the character set, the output), none
# with -q; on a terminal, a progress line that is cleared before the
# summary, and none where standard error is not a terminal; a warning for a
# --folder that only a shell would expand.
set -euo pipefail
source "$(dirname "$0")/mksfx/common.sh"

mkdir -p "$W/tree/sub" "$W/utf8"
printf 'hello\n' > "$W/tree/a.txt"
head -c 1500 /dev/zero > "$W/tree/sub/zeros.bin"
printf 'x\n' > "$W/utf8/日本.txt"

# The summary: the sizes as mksfx shows them ("812 bytes", "70.4 kB").
shown_size() {
    python3 -c 'import sys; b=int(sys.argv[1]); print(f"{b} bytes" if b < 1000 else f"{b/1e3:.1f} kB" if b < 1e6 else f"{b/1e6:.1f} MB")' "$1"
}
out=$("$MKSFX" --stub "$FAKE_STUB" "$W/tree" -o "$W/tree.exe" 2>"$W/err")
expected="mksfx: wrote $W/tree.exe: 3 entries, $(shown_size 1506) in, $(shown_size "$(stat -c %s "$W/tree.exe")") out, DOS character set"
[[ $out == "$expected" ]] || fail "summary: \"$out\", expected \"$expected\""
[[ ! -s $W/err ]] || fail "a pipe got a progress line or more: $(cat -v "$W/err")"
out=$("$MKSFX" --stub "$FAKE_STUB" "$W/utf8" -o "$W/utf8.exe" 2>/dev/null)
[[ $out == *", UTF-8 character set" ]] || fail "UTF-8 summary: \"$out\""
out=$("$MKSFX" -q --stub "$FAKE_STUB" "$W/tree" -o "$W/quiet.exe" 2>&1)
[[ -z $out ]] || fail "-q printed: \"$out\""
cmp -s "$W/tree.exe" "$W/quiet.exe" || fail "-q changed the self-extractor"

# A folder of 64 MiB that does not shrink: long enough for a few lines of
# progress, which a terminal shows on one line, cleared before the summary.
mkdir -p "$W/big" && head -c $((64 << 20)) /dev/urandom > "$W/big/random.bin"
script -qec "'$MKSFX' --stub '$FAKE_STUB' '$W/big' -o '$W/big.exe'" "$W/typescript" >/dev/null
python3 - "$W/typescript" "$W/big.exe" <<'PY' || fail "the terminal showed: $(cat -v "$W/typescript")"
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace").replace("\r\n", "\n")
pieces = text.split("\r")
drawn = [p for p in pieces if "read (" in p]
assert len(drawn) >= 2, f"the progress line was drawn {len(drawn)} times"
for line in drawn:
    assert re.fullmatch(r"mksfx: [0-9.]+ (bytes|kB|MB) of 67\.1 MB read \([0-9]+%\)\x1b\[K", line), line
assert re.search(r"\r\x1b\[Kmksfx: wrote " + re.escape(sys.argv[2]) + r": 1 entry, ", text), "not cleared"
PY

# A folder that a shell would expand is taken as it stands: a warning.
for folder in '~/myapp' '$HOME/x'; do
    "$MKSFX" -q --stub "$FAKE_STUB" "$W/tree" -o "$W/folder.exe" --folder "$folder" 2>"$W/err" ||
        fail "--folder $folder refused"
    grep -qF "warning: --folder \"$folder\" is used as it stands" "$W/err" || fail "--folder $folder: no warning"
done
"$MKSFX" -q --stub "$FAKE_STUB" "$W/tree" -o "$W/folder.exe" --folder '/opt/app~1' 2>"$W/err"
[[ ! -s $W/err ]] || fail "a plain folder warned: $(cat "$W/err")"
echo "mksfx progress: all passed"
