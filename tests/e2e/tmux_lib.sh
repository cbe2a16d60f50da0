# Helpers of the terminal tests: a program runs in a detached tmux session
# of 100 x 30 cells on a server of its own; the test types with send-keys,
# clicks with mouse reports, and reads the screen with capture-pane. Every
# wait polls the screen and gives up after a bounded time. Source it after
# lib.sh:
#
#   . "$(dirname "$0")/lib.sh"
#   . "$(dirname "$0")/tmux_lib.sh"
#   e2e_setup
#   tmux_start "$WORK_DIR" "$WORK_DIR/a.sfx"
#   tmux_wait "Unzip To Directory"
#   tmux_keys Enter
#   tmux_expect_screen done
#
# Golden screens live in tests/e2e/terminal/NAME.txt: the pane's lines with
# trailing blanks removed and WORK_DIR shown as $WORK. UPDATE_GOLDEN=1
# writes them instead of comparing.

TMUX_SOCKET="sfx-terminal-$$"
TMUX_WAIT_SECONDS=${TMUX_WAIT_SECONDS:-15}

tmux_cmd() {
    tmux -L "$TMUX_SOCKET" -f /dev/null "$@"
}

tmux_stop() {
    tmux_cmd kill-server 2>/dev/null || true
}

# tmux_start DIR COMMAND...: runs COMMAND in DIR inside a fresh session. A
# shell around it writes its exit status to a file when it ends (tmux's own
# record of a dead pane's status is not always there).
tmux_start() {
    local dir=$1
    shift
    command -v tmux >/dev/null || fail "tmux is not installed"
    tmux_stop
    trap tmux_stop EXIT
    TMUX_STATUS="$WORK_DIR/.tmux-status"
    rm -f "$TMUX_STATUS"
    tmux_cmd start-server \; set-option -g remain-on-exit on \; \
        new-session -d -x 100 -y 30 -c "$dir" -e LANG=C.UTF-8 -e LC_ALL= \
        "$(printf '%q ' "$@"); echo \$? >$(printf '%q' "$TMUX_STATUS")"
}

# The screen as text, run-specific paths masked.
tmux_screen() {
    tmux_cmd capture-pane -p | sed -e "s|$WORK_DIR|\$WORK|g" -e 's/[[:space:]]*$//'
}

# tmux_wait TEXT [SECONDS]: until TEXT is on the screen.
tmux_wait() {
    local text=$1 limit=${2:-$TMUX_WAIT_SECONDS} tries
    for ((tries = 0; tries < limit * 20; ++tries)); do
        tmux_screen | grep -qF -- "$text" && return 0
        sleep 0.05
    done
    tmux_screen >&2
    fail "no \"$text\" on the screen after $limit s"
}

# tmux_wait_gone TEXT [SECONDS]: until TEXT has left the screen.
tmux_wait_gone() {
    local text=$1 limit=${2:-$TMUX_WAIT_SECONDS} tries
    for ((tries = 0; tries < limit * 20; ++tries)); do
        tmux_screen | grep -qF -- "$text" || return 0
        sleep 0.05
    done
    tmux_screen >&2
    fail "\"$text\" still on the screen after $limit s"
}

# tmux_wait_new_line TEXT OLD: until a line with TEXT is on the screen that
# is not OLD (the next question of the same kind).
tmux_wait_new_line() {
    local text=$1 old=$2 tries
    for ((tries = 0; tries < TMUX_WAIT_SECONDS * 20; ++tries)); do
        tmux_screen | grep -F -- "$text" | grep -qvxF -- "$old" && return 0
        sleep 0.05
    done
    tmux_screen >&2
    fail "no new \"$text\" line on the screen after $TMUX_WAIT_SECONDS s"
}

# tmux_wait_exit: until the program has ended; prints its exit status
# (128 + N when signal N ended it).
tmux_wait_exit() {
    local tries
    for ((tries = 0; tries < TMUX_WAIT_SECONDS * 20; ++tries)); do
        if [[ -s $TMUX_STATUS ]]; then
            cat "$TMUX_STATUS"
            return 0
        fi
        sleep 0.05
    done
    tmux_screen >&2
    fail "the program is still running after $TMUX_WAIT_SECONDS s"
}

# tmux_keys KEY...: tmux key names (Enter, Tab, BTab, Escape, C-c, ...).
tmux_keys() {
    tmux_cmd send-keys "$@"
}

# tmux_type TEXT: the characters of TEXT, typed literally.
tmux_type() {
    tmux_cmd send-keys -l -- "$1"
}

# tmux_cell TEXT: "ROW COL" of the first cell of TEXT on the screen (from 0).
tmux_cell() {
    tmux_cmd capture-pane -p | python3 -c '
import sys
text = sys.argv[1]
for row, line in enumerate(sys.stdin.read().split("\n")):
    col = line.find(text)
    if col >= 0:
        print(row, col)
        sys.exit(0)
sys.exit(1)' "$1" || fail "no \"$1\" on the screen to click"
}

# The bytes of a mouse report (X10 form: ESC [ M, button, column, row).
tmux_mouse_report() {
    printf '1b 5b 4d %02x %02x %02x' $((32 + $1)) $((33 + $3)) $((33 + $2))
}

# tmux_click_bytes ROW COL: the bytes of a left click (press and release)
# at a cell, for send-keys -H; tmux_click ROW COL sends them.
tmux_click_bytes() {
    echo "$(tmux_mouse_report 0 "$1" "$2") $(tmux_mouse_report 3 "$1" "$2")"
}

tmux_click() {
    # shellcheck disable=SC2046
    tmux_cmd send-keys -H $(tmux_click_bytes "$1" "$2")
}

# tmux_click_text TEXT [OFFSET]: a click on the cell OFFSET cells into TEXT.
tmux_click_text() {
    local row col
    read -r row col < <(tmux_cell "$1")
    tmux_click "$row" $((col + ${2:-1}))
}

# tmux_expect_screen NAME: the screen equals tests/e2e/terminal/NAME.txt.
tmux_expect_screen() {
    local golden="$E2E_DIR/terminal/$1.txt" actual="$WORK_DIR/screen-$1.txt"
    # The percentage after the file being unzipped depends on timing: the
    # line is kept, with its file name, as "NAME (progress)".
    tmux_screen | sed -e 's/│ *\(Unzipping [^ ]*\)  [0-9]\{1,3\}% *│/│ \1 (progress) │/' \
        -e "${TMUX_MASK:-}" >"$actual"
    if [[ ${UPDATE_GOLDEN:-0} == 1 ]]; then
        cp "$actual" "$golden"
        return
    fi
    diff -u "$golden" "$actual" || fail "screen differs from terminal/$1.txt"
}

# tmux_start_probed DIR PROGRAM: runs PROGRAM in DIR (its process id in
# DIR/pid.txt) and, once it has gone, records what the terminal is like
# (DIR/stty.txt) for tmux_expect_restored.
tmux_start_probed() {
    rm -f "$1/stty.txt" "$1/pid.txt"
    tmux_start "$1" sh -c \
        'sh -c "echo \$\$ >pid.txt; exec \"\$0\"" "$0"; status=$?; stty -a >stty.txt; exit $status' "$2"
}

# tmux_expect_restored DIR: the terminal is back to cooked mode, echo and
# the main screen.
tmux_expect_restored() {
    local stty
    stty=$(cat "$1/stty.txt")
    [[ $stty =~ (^|[[:space:]])icanon && $stty =~ (^|[[:space:]])echo[[:space:]] ]] ||
        fail "terminal left in raw mode: $stty"
    expect_equal "alternate screen" 0 "$(tmux_cmd display-message -p '#{alternate_on}')"
}
