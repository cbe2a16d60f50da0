#!/usr/bin/env bash
# Unzips where someone else can write: a folder anyone may write to (mode
# 1777) with a file planted by another user, named as the program to run
# after the unzip, and a folder that a racer swaps for a link while a long
# unzip runs. The command line is used, as a user would run it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_setup

if on_windows; then
    echo "skip: POSIX users and links"
    exit 0
fi

# --- two users in a shared folder -------------------------------------------
# The victim is the unprivileged user nobody; the planter is a user made
# here for this run (and removed after it). Both need root to be set up.
planter=sfxplant$$
two_users() {
    [[ $(id -u) == 0 ]] || { echo "skip shared-folder: two users need root"; return 1; }
    command -v setpriv >/dev/null && command -v useradd >/dev/null ||
        { echo "skip shared-folder: no setpriv or useradd"; return 1; }
    useradd --system --no-create-home --shell /usr/sbin/nologin "$planter" ||
        { echo "skip shared-folder: useradd failed"; return 1; }
    trap 'userdel -f "$planter" 2>/dev/null || true; rm -rf "${shared_root:-}"' EXIT
}
as_user() {  # as_user USER COMMAND...
    local user=$1
    shift
    setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups "$@"
}

if two_users; then
    victim=nobody
    shared_root=$(mktemp -d /tmp/sfx-shared.XXXXXX)
    chmod 755 "$shared_root"
    mkdir -p "$shared_root/src"
    printf '#!/bin/sh\necho the archive says hello\n' >"$shared_root/src/setup.sh"
    make_sfx "$shared_root/setup.sfx" "$shared_root/src" --run ./setup.sh
    chmod 755 "$shared_root/setup.sfx"

    # shared_case NAME OWNER [OPTIONS...]: a folder of mode 1777 owned by
    # OWNER, where the planter puts setup.sh (mode 0777, and a second link
    # of its own to watch it) and rewrites it in a loop while the victim
    # unzips into the folder.
    shared_case() {
        local name=$1 owner=$2
        shift 2
        local dir="$shared_root/$name"
        mkdir -p "$dir/planter"
        chown "$planter" "$dir/planter"
        mkdir "$dir/shared"
        chown "$owner" "$dir/shared"
        chmod 1777 "$dir/shared"
        as_user "$planter" sh -c "umask 0; echo planted >'$dir/shared/setup.sh' && chmod 777 '$dir/shared/setup.sh' &&
            ln '$dir/shared/setup.sh' '$dir/planter/kept'"
        as_user "$planter" sh -c "exec 2>/dev/null; for i in \$(seq 2000); do echo planted >'$dir/shared/setup.sh'; done" &
        local rewriter=$! code=0
        as_user "$victim" "$shared_root/setup.sfx" -q -d "$dir/shared" "$@" >"$dir/output" 2>&1 || code=$?
        wait "$rewriter" || true
        echo "$code" >"$dir/code"
        [[ $(cat "$dir/planter/kept") == planted ]] || fail "$name: the planted file was written through"
        [[ -z $(find "$dir/shared" -name '.sfx-*') ]] || fail "$name: a temporary was left"
    }
    # The victim's own shared folder: the planted file is replaced by a new
    # one, the victim's, with the archive's bytes, by default and with -o;
    # that one runs after the unzip.
    for options in "" "-o"; do
        name=victims-folder${options:+-o}
        shared_case "$name" "$victim" $options
        dir="$shared_root/$name"
        [[ $(cat "$dir/code") == 0 ]] || fail "$name: exit $(cat "$dir/code"): $(cat "$dir/output")"
        [[ $(stat -c %U "$dir/shared/setup.sh") == "$victim" ]] || fail "$name: setup.sh is not the victim's"
        cmp -s "$shared_root/src/setup.sh" "$dir/shared/setup.sh" || fail "$name: setup.sh is not the archive's"
        [[ $(stat -c %h "$dir/shared/setup.sh") == 1 ]] || fail "$name: setup.sh has another link"
        [[ $(cat "$dir/output") == "the archive says hello" ]] || fail "$name: ran: $(cat "$dir/output")"
        echo "ok shared-folder $name"
    done
    # A shared folder that is neither user's (as /tmp is root's): the
    # planter's file cannot be replaced, and that is the create failure.
    shared_case roots-folder root
    dir="$shared_root/roots-folder"
    [[ $(cat "$dir/code") == 60 ]] || fail "roots-folder: exit $(cat "$dir/code"), expected 60"
    grep -q "Can't create output file" "$dir/output" || fail "roots-folder: $(cat "$dir/output")"
    [[ $(cat "$dir/shared/setup.sh") == planted && $(stat -c %U "$dir/shared/setup.sh") == "$planter" ]] ||
        fail "roots-folder: the planted file changed"
    echo "ok shared-folder roots-folder"
    # -n keeps the planted file as it is, untouched, and never runs it: it
    # is not the file the unzip wrote.
    shared_case keep "$victim" -n
    [[ $(cat "$shared_root/keep/code") == 70 && $(cat "$shared_root/keep/shared/setup.sh") == planted ]] ||
        fail "keep: exit $(cat "$shared_root/keep/code"): $(cat "$shared_root/keep/output")"
    [[ $(cat "$shared_root/keep/output") == "Error running command ./setup.sh" ]] ||
        fail "keep: $(cat "$shared_root/keep/output")"
    echo "ok shared-folder keep"
    rm -rf "$shared_root"
fi

# --- a folder swapped for a link during a long unzip ------------------------
# 3,000 files in d (and 30 folders under it); a racer moves d away, or
# removes it, and puts a link to a folder outside in its place, over and
# over, until the unzip ends (or 3,000 rounds). Nothing may reach the
# folder outside; the unzip either ends well or says what it could not
# create.
race="$WORK_DIR/race"
mkdir -p "$race/src/d" "$race/outside"
for i in $(seq 0 29); do
    mkdir -p "$race/src/d/$i"
    for j in $(seq 0 99); do
        echo "file $i $j" >"$race/src/d/$i/f$j.txt"
    done
done
make_sfx "$race/race.sfx" "$race/src"
for round in moved removed; do
    rm -rf "$race/out" && mkdir -p "$race/out"
    code=0
    timeout 120 "$race/race.sfx" -q -d "$race/out" >"$race/output" 2>&1 &
    unzip=$!
    (
        n=0
        while kill -0 "$unzip" 2>/dev/null && ((n++ < 3000)); do
            if [[ -d $race/out/d && ! -L $race/out/d ]]; then
                if [[ $round == moved ]]; then
                    mv -T "$race/out/d" "$race/out/away$n" 2>/dev/null || true
                else
                    rm -rf "$race/out/d" 2>/dev/null || true
                fi
            fi
            ln -sfn ../outside "$race/out/d" 2>/dev/null || true
            sleep 0.001
            rm -f "$race/out/d" 2>/dev/null || true
        done
    ) &
    racer=$!
    wait "$unzip" || code=$?
    wait "$racer" || true
    [[ $code == 0 || $code == 60 ]] || fail "race-$round: exit $code: $(head -c 300 "$race/output")"
    [[ -z $(ls -A "$race/outside") ]] || fail "race-$round: $(find "$race/outside" -type f | wc -l) files outside"
    echo "ok race-$round (exit $code)"
done
