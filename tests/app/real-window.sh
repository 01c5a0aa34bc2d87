#!/bin/sh
# Starts the program on a virtual X display with an image and writes a
# screenshot of the whole screen as PPM.
# Usage: real-window.sh PROGRAM IMAGE OUT.ppm
set -e
program=$1
image=$2
out=$3
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1280x900x24" sh -c '
    "$1" "$2" &
    pid=$!
    # The file opens a second after the program starts.
    sleep 4
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255 > "$3"
    kill $pid
    wait $pid 2>/dev/null || true
' sh "$program" "$image" "$out"
