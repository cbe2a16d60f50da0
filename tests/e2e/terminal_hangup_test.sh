#!/usr/bin/env bash
# A terminal that goes away without a SIGHUP (a terminal that is not the
# process's controlling one, here a pseudo-terminal whose other end is
# closed) is a hangup all the same: the idle dialog ends as SIGHUP ends it,
# and the overwrite question of an unzip is answered Cancel (exit code 80,
# the old file kept), instead of waiting for input that never comes.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

mkdir -p "$WORK_DIR/src"
echo new >"$WORK_DIR/src/small.txt"
make_sfx "$WORK_DIR/demo.sfx" "$WORK_DIR/src" --folder out

# hang_up [KEYS WAIT_FOR]: the program on a pseudo-terminal of its own (a
# new session, so no controlling terminal), KEYS typed once WAIT_FOR shows
# up, then the terminal closed; prints its exit status (negative: the
# signal that ended it), or "running" when it is still alive 10 s later.
hang_up() {
    python3 - "$WORK_DIR" "$@" <<'PY'
import os, pty, select, subprocess, sys, time
work, keys, wanted = sys.argv[1], *(sys.argv[2:] + ["", ""])[:2]
master, slave = pty.openpty()
child = subprocess.Popen(["./demo.sfx"], cwd=work, stdin=slave, stdout=slave, stderr=slave,
                         env=dict(os.environ, TERM="xterm"), start_new_session=True)
os.close(slave)

# Until a word is on the screen (the blanks between words are not sent).
def wait_for(text):
    seen, end = b"", time.time() + 15
    while text.encode() not in seen and time.time() < end:
        if not select.select([master], [], [], 0.1)[0]:
            continue
        try:
            seen += os.read(master, 4096)
        except OSError:
            break
    return text.encode() in seen

if wait_for("Self-Extractor") and keys:
    os.write(master, keys.encode())
    wait_for(wanted)
os.close(master)
try:
    print(child.wait(10))
except subprocess.TimeoutExpired:
    child.kill()
    print("running")
PY
}

expect_equal "the idle dialog after a hangup" -1 "$(hang_up)"

mkdir "$WORK_DIR/out"
echo old >"$WORK_DIR/out/small.txt"
expect_equal "the overwrite question after a hangup" 80 "$(hang_up $'\t \r' "exists")"
expect_equal "the old file stays" old "$(cat "$WORK_DIR/out/small.txt")"
echo "terminal hangup: all passed"
