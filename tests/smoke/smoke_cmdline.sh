#!/bin/sh
# Smoke test of the real program: starts build/tarnwick on a virtual X
# display (Xvfb) and answers its message boxes with key presses, as a user would.
#   smoke_cmdline.sh PROGRAM
# Exit 0 when every case holds, 1 on the first failure, 77 when Xvfb or
# xdotool is missing (the test is then skipped).

PROGRAM=$1
if [ -z "$PROGRAM" ] || [ ! -x "$PROGRAM" ]; then
    echo "usage: $0 PATH-TO-tarnwick" >&2
    exit 1
fi

if [ -z "$TW_SMOKE_INNER" ]; then
    # Cases that need no display.
    fail() { echo "FAIL: $*" >&2; exit 1; }

    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROGRAM" MYFILE.EXT 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "without a display: exit status $rc, expected 1"
    [ "$(echo "$out" | wc -l)" -eq 1 ] || fail "without a display: more than one line: $out"
    echo "$out" | grep -q "xvfb-run" && fail "without a display: advice to run it on a display nobody sees: $out"
    echo "ok: no display -> one line, exit status 1"

    # A display that cannot be reached: the program's own line, none of Qt's.
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4321 "$PROGRAM" MYFILE.EXT 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "unreachable display: exit status $rc, expected 1"
    [ "$(echo "$out" | wc -l)" -eq 1 ] || fail "unreachable display: more than the program's line: $out"
    echo "$out" | grep -q '^tarnwick: ' || fail "unreachable display: not the program's line: $out"
    echo "ok: unreachable display -> the program's line only, exit status 1"

    # Set but empty, as "export TARNWICK_DRIVES=" leaves it: as if unset.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TARNWICK_DRIVES= "$PROGRAM" MYFILE.EXT 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "empty TARNWICK_DRIVES: exit status $rc, expected 1 (no display): $out"
    echo "ok: empty drive map -> the default map"

    out=$(TARNWICK_DRIVES='c=relative/folder' "$PROGRAM" MYFILE.EXT 2>&1)
    rc=$?
    [ $rc -eq 2 ] || fail "bad TARNWICK_DRIVES: exit status $rc, expected 2"
    echo "$out" | grep -q 'c=relative/folder' || fail "bad TARNWICK_DRIVES: the bad entry is not named: $out"
    echo "ok: bad drive map -> one line naming the entry, exit status 2"

    for tool in Xvfb xdotool; do
        if ! command -v $tool >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (the set-up script installs it)"
            exit 77
        fi
    done
    # A virtual display of our own; the server picks a free display number
    # itself (-displayfd), so tests running side by side never share one;
    # -noreset keeps it from resetting (and refusing connections for a
    # moment) each time the program of one case ends.
    XDIR=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$XDIR/display" >"$XDIR/log" 2>&1 &
    XPID=$!
    i=0
    while [ ! -s "$XDIR/display" ] && [ $i -lt 100 ]; do
        kill -0 $XPID 2>/dev/null || break
        sleep 0.1
        i=$((i + 1))
    done
    if [ ! -s "$XDIR/display" ]; then
        echo "FAIL: the virtual display did not start: $(cat "$XDIR/log")" >&2
        kill $XPID 2>/dev/null
        rm -rf "$XDIR"
        exit 1
    fi
    DISPLAY=:$(head -n 1 "$XDIR/display") TW_SMOKE_INNER=1 "$0" "$PROGRAM"
    rc=$?
    kill $XPID 2>/dev/null
    wait $XPID 2>/dev/null
    rm -rf "$XDIR"
    exit $rc
fi

# ---------------------------------------------------------------- under Xvfb
export DISPLAY QT_QPA_PLATFORM=xcb
export TARNWICK_NO_SOUND=1
unset WAYLAND_DISPLAY
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
PID=

fail() {
    echo "FAIL: $*" >&2
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    exit 1
}

# The one visible window of the program, waiting up to 20 seconds for it.
window() {
    i=0
    while [ $i -lt 200 ]; do
        kill -0 "$PID" 2>/dev/null || return 1
        w=$(xdotool search --onlyvisible --pid "$PID" 2>/dev/null)
        n=$(echo "$w" | grep -c .)
        if [ "$n" -gt 1 ]; then
            echo "more than one window is shown: $(for x in $w; do printf '[%s] ' "$(xdotool getwindowname $x)"; done)" >&2
            return 2
        fi
        if [ "$n" -eq 1 ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# What became of the program, for failure messages.
state() {
    if kill -0 "$PID" 2>/dev/null; then
        echo "the program is still running"
    else
        echo "the program has ended: $(cat err.txt)"
    fi
}

# press KEY in the window titled TITLE
answer() {
    title=$1 key=$2
    w=$(window) || fail "$CASE: no single window appeared (expected \"$title\"); $(state)"
    name=$(xdotool getwindowname "$w")
    [ "$name" = "$title" ] || fail "$CASE: window titled [$name], expected [$title]"
    sleep 0.2
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key --clearmodifiers "$key"
    # wait until that window has gone; a box that is mapped but not yet
    # taking keys on a busy machine gets the key again every 3 seconds
    i=0
    while xdotool search --onlyvisible --pid "$PID" 2>/dev/null | grep -qx "$w"; do
        i=$((i + 1))
        [ $i -lt 150 ] || fail "$CASE: the window [$title] did not close on $key"
        if [ $((i % 30)) -eq 0 ]; then
            xdotool windowfocus --sync "$w" 2>/dev/null
            xdotool key --clearmodifiers "$key"
        fi
        sleep 0.1
    done
}

finish() {
    expected=$1
    wait "$PID"
    rc=$?
    PID=
    [ $rc -eq "$expected" ] || fail "$CASE: exit status $rc, expected $expected ($(cat err.txt))"
}

start() {
    CASE=$1
    shift
    "$PROGRAM" "$@" 2>err.txt &
    PID=$!
}

# The question has an empty title bar; the window system would show the
# program's name for an empty title, so the box carries a single blank.
QUESTION=" "
HELP="TarnwickBeta"

touch MYFILE.EXT
start "Yes renames" MYFILE.EXT
answer "$QUESTION" Return
finish 0
[ -e myfile.ext ] && [ ! -e MYFILE.EXT ] || fail "$CASE: not renamed: $(ls)"
echo "ok: $CASE"

rm -f myfile.ext && touch MYFILE.EXT
start "No shows the help" MYFILE.EXT
answer "$QUESTION" Escape
answer "$HELP" Return
finish 0
[ -e MYFILE.EXT ] && [ ! -e myfile.ext ] || fail "$CASE: the file changed: $(ls)"
echo "ok: $CASE"

start "/? shows the help at once" "/?"
answer "$HELP" Return
finish 0
echo "ok: $CASE"

start "missing file: status 1, and a box as standard error is no terminal" NOSUCH.TXT
answer "$QUESTION" Return
answer "$HELP" Return
finish 1
grep -q "NOSUCH.TXT" err.txt || fail "$CASE: no line on standard error: $(cat err.txt)"
echo "ok: $CASE"

# A start folder with no drive path: the name is found there, never in the
# application folder.
APPDIR=$(dirname "$PROGRAM")
SAME="TW-SMOKE-$$.TXT"
mkdir -p 'odd\cwd' && touch "odd\cwd/$SAME" && touch "$APPDIR/$SAME"
cd 'odd\cwd' || fail "cannot enter odd\\cwd"
start "start folder without a drive path" "$SAME"
answer "$QUESTION" Return
finish 0
cd "$WORK" || exit 1
lower=$(echo "$SAME" | tr 'A-Z' 'a-z')
[ -e "odd\cwd/$lower" ] || fail "$CASE: not renamed in the start folder: $(ls 'odd\cwd')"
[ -e "$APPDIR/$SAME" ] || { rm -f "$APPDIR/$lower"; fail "$CASE: the application folder's file was renamed"; }
rm -f "$APPDIR/$SAME"
grep -q "application folder" err.txt && fail "$CASE: a false line on standard error: $(cat err.txt)"
echo "ok: $CASE"

# A real name that reads as a drive path is the entry meant.
touch 'C:FOO.TXT' FOO.TXT
start "name with a drive letter" 'C:FOO.TXT'
answer "$QUESTION" Return
finish 0
[ -e 'c:foo.txt' ] && [ -e FOO.TXT ] || fail "$CASE: wrong file renamed: $(ls)"
echo "ok: $CASE"

# A name that is not valid UTF-8 is left alone; a file named with U+FFFD
# is not touched.
touch "$(printf '\377.TXT')" "$(printf '\357\277\275.TXT')"
start "name not valid text" "$(printf '\377.TXT')"
answer "$HELP" Return
finish 1
[ -e "$(printf '\377.TXT')" ] && [ -e "$(printf '\357\277\275.TXT')" ] || fail "$CASE: a file was renamed: $(ls)"
grep -q 'xFF.TXT was left alone' err.txt || fail "$CASE: no line on standard error: $(cat err.txt)"
echo "ok: $CASE"

mkdir -p Site && touch Site/INDEX.HTML
start "host path: only the name is lowered" "$WORK/Site/INDEX.HTML"
answer "$QUESTION" Return
finish 0
[ -e Site/index.html ] || fail "$CASE: not renamed: $(ls -R)"
echo "ok: $CASE"

start "plain start shows the main window"
w=$(window) || fail "$CASE: no main window appeared; $(state)"
sleep 0.5
name=$(xdotool getwindowname "$w")
kill -0 "$PID" || fail "$CASE: the program ended by itself"
kill "$PID"
wait "$PID" 2>/dev/null
PID=
echo "ok: $CASE [$name]"
exit 0
