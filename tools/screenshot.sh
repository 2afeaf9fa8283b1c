#!/bin/sh
# Takes a picture of the main window as the program shows it at start, on a
# virtual X display, and writes it to docs/screenshot.png.
#
#   sh tools/screenshot.sh [program] [output.png]
#
# Needs xvfb-run, xwininfo and ImageMagick's import
# (apt-get install xvfb x11-utils imagemagick). The lists show the folder the
# program is started from: the source tree.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/tarnwick}")
out=$(realpath -m "${2:-$root/docs/screenshot.png}")
[ -x "$program" ] || { echo "screenshot: no program at $program (build it first)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

export TW_PROGRAM="$program" TW_OUT="$out" TW_ROOT="$root"
xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" sh -c '
    set -eu
    title="Tarnwick, Beta Retail Version"
    cd "$TW_ROOT"
    TARNWICK_NO_SOUND=1 QT_QPA_PLATFORM=xcb "$TW_PROGRAM" &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    tries=0
    until xwininfo -name "$title" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 $pid 2>/dev/null; then
            echo "screenshot: the window did not appear" >&2
            exit 1
        fi
        sleep 0.2
    done
    sleep 1   # let it paint
    import -window "$title" "$TW_OUT"
'
echo "screenshot: $out"
