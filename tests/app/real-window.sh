#!/bin/sh
# Starts the program with images on a virtual X display under a window
# manager (openbox), and records what its user sees:
#   OUT/launch.ppm, OUT/launch.txt  the screen and the program's windows as
#       soon as every image window is up, while the launch panel should be
#   OUT/screen.ppm, OUT/windows.txt the same once the launch panel has gone
#   OUT/clicked.ppm, OUT/clicked.txt (with REAL_WINDOW_CLICK set) the same
#       after a click in the last image's window, a third of the way across
#       and halfway down
#   OUT/raised.ppm, OUT/raised.txt (with REAL_WINDOW_RAISE set) the same
#       after the first image's window has been brought to the front through
#       the window manager
#   OUT/committed.ppm, OUT/undone.ppm (with REAL_WINDOW_STEPS set) the screen
#       after typing 60 into the first field of the tool panel's pane and
#       pressing Ctrl+Return, and then after Ctrl+Z
#   OUT/keys-N.ppm, OUT/keys-N.txt (with REAL_WINDOW_KEYS set to xdotool key
#       names, such as "ctrl+2 ctrl+1") the screen and the windows after the
#       N-th of those keys (from 1), pressed in the last image window
# A window line, bottom to top: the frame's x, y, width and height, the
# window type (normal, splash ...) and the title.
# The program's settings start empty, or as a copy of the folder named by
# REAL_WINDOW_SETTINGS (its XDG_CONFIG_HOME).
# Usage: real-window.sh PROGRAM OUT IMAGE...
set -e
[ $# -ge 3 ] || { echo "usage: $0 PROGRAM OUT IMAGE..." >&2; exit 2; }
for tool in xvfb-run openbox xprop xwininfo import ${REAL_WINDOW_STEPS:+xdotool} ${REAL_WINDOW_KEYS:+xdotool} \
    ${REAL_WINDOW_CLICK:+xdotool} ${REAL_WINDOW_RAISE:+xdotool}; do
    command -v $tool >/dev/null || { echo "real-window.sh: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
[ -z "$REAL_WINDOW_SETTINGS" ] || cp -R "$REAL_WINDOW_SETTINGS/." "$settings/"
# Its instance socket in a folder of its own (it is killed, not quit).
mkdir -m 700 "$settings/runtime"
QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$settings XDG_RUNTIME_DIR=$settings/runtime xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
    program=$1
    out=$2
    shift 2
    openbox >/dev/null 2>&1 &
    wm=$!
    # The window manager is up once it names itself on the root window.
    i=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        i=$((i + 1)); [ $i -lt 100 ] || { echo "no window manager" >&2; exit 1; }
        sleep 0.05
    done

    windows() {
        for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n "s/.*# //p" | tr -d ,); do
            info=$(xwininfo -id "$id")
            x=$(echo "$info" | sed -n "s/.*Absolute upper-left X: *//p")
            y=$(echo "$info" | sed -n "s/.*Absolute upper-left Y: *//p")
            w=$(echo "$info" | sed -n "s/^ *Width: *//p")
            h=$(echo "$info" | sed -n "s/^ *Height: *//p")
            # left, right, top, bottom
            set -- $(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n "s/.*= //p" | tr , " ") 0 0 0 0
            type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE | sed -n "s/.*= _NET_WM_WINDOW_TYPE_\([A-Z]*\).*/\1/p" | tr A-Z a-z)
            title=$(xprop -id "$id" _NET_WM_NAME | sed -n "s/^[^=]*= \"\(.*\)\"$/\1/p")
            echo "$((x - $1)) $((y - $3)) $((w + $1 + $2)) $((h + $3 + $4)) ${type:-normal} $title"
        done
    }
    # Window by window: a root-window read (xwd) misses the launch panel,
    # whose pixels the virtual server keeps apart (it asks for save-under).
    shot() { import -window root "$1"; }
    # The frame of the window of the program whose title starts with the name.
    frameOf() { windows | grep -E " (normal|utility) $1" | head -n 1; }
    clickIn() {
        set -- $(frameOf "$1")
        xdotool mousemove $(($1 + $3 / 3)) $(($2 + $4 / 2)) click 1
    }

    "$program" "$@" &
    pid=$!
    # Every image window up (they open a second after the start).
    i=0
    while :; do
        up=0
        list=$(windows)
        for image in "$@"; do
            name=$(basename "$image")
            echo "$list" | grep -q " normal $name" && up=$((up + 1))
        done
        [ $up -eq $# ] && break
        i=$((i + 1)); [ $i -lt 100 ] || { echo "the image windows did not open" >&2; kill -KILL $pid; exit 1; }
        sleep 0.1
    done
    sleep 0.3
    windows > "$out/launch.txt"
    shot "$out/launch.ppm"
    # The launch panel closes three seconds after the start.
    i=0
    while windows | grep -q " splash "; do
        i=$((i + 1)); [ $i -lt 100 ] || break
        sleep 0.1
    done
    sleep 0.5
    windows > "$out/windows.txt"
    shot "$out/screen.ppm"
    first=$(basename "$1")
    for image in "$@"; do last=$(basename "$image"); done
    if [ -n "$REAL_WINDOW_CLICK" ]; then
        clickIn "$last"
        sleep 1
        windows > "$out/clicked.txt"
        shot "$out/clicked.ppm"
    fi
    if [ -n "$REAL_WINDOW_RAISE" ]; then
        xdotool search --onlyvisible --name "^$first" windowactivate
        sleep 1
        windows > "$out/raised.txt"
        shot "$out/raised.ppm"
    fi
    if [ -n "$REAL_WINDOW_STEPS" ]; then
        # The first field of the pane: right of the middle of the panel, the row
        # below the tool chooser.
        frame=$(frameOf Tools)
        set -- $frame
        xdotool mousemove $(($1 + $3 / 2 + 80)) $(($2 + 95)) click 1
        sleep 0.5
        xdotool key ctrl+a
        xdotool type 60
        sleep 0.5
        xdotool key ctrl+Return
        sleep 1.5
        shot "$out/committed.ppm"
        xdotool key ctrl+z
        sleep 1.5
        shot "$out/undone.ppm"
    fi
    if [ -n "$REAL_WINDOW_KEYS" ]; then
        for image in "$@"; do last=$(basename "$image"); done
        xdotool search --name "^$last" windowactivate --sync 2>/dev/null || true
        sleep 0.5
        n=0
        for key in $REAL_WINDOW_KEYS; do
            n=$((n + 1))
            xdotool key "$key"
            sleep 1
            windows > "$out/keys-$n.txt"
            shot "$out/keys-$n.ppm"
        done
    fi
    kill -KILL $pid
    wait $pid 2>/dev/null || true
    kill $wm 2>/dev/null || true
' sh "$@"
