#!/bin/sh
# The program on a virtual X display under a window manager (openbox),
# started with no image, as its user meets it:
#   - a second launch naming a file that cannot be opened hands it to the
#     running program and ends with 0;
#   - the running program names the file in an alert; once the alert is
#     dismissed the program is still running, its tool panel showing the
#     home pane;
#   - closing the tool panel (Alt+F4) with no image open quits it with 0.
# Records OUT/home.png (the home pane), OUT/alert.png and OUT/after.png.
# Usage: second-launch.sh PROGRAM OUT
set -e
[ $# -eq 2 ] || { echo "usage: $0 PROGRAM OUT" >&2; exit 2; }
for tool in xvfb-run openbox xdotool xprop import pgrep; do
    command -v $tool >/dev/null || { echo "second-launch.sh: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$2" "$work/config"
out=$(cd "$2" && pwd)
mkdir -m 700 "$work/runtime"
printf 'II*\000 not a picture' > "$work/broken.tiff"
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    program=$1
    out=$2
    work=$3
    openbox >/dev/null 2>&1 &
    wm=$!
    pid=
    fail() {
        echo "second-launch.sh: $*" >&2
        [ -z "$pid" ] || kill -KILL $pid 2>/dev/null || true
        kill $wm 2>/dev/null || true
        exit 1
    }
    # Until the condition holds, for at most ten seconds.
    within() {
        i=0
        until eval "$1"; do
            i=$((i + 1)); [ $i -lt 100 ] || return 1
            sleep 0.1
        done
    }
    within "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q \"window id\"" || fail "no window manager"
    shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
    # Running, and not only waiting to be reaped.
    alive() {
        state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
        pgrep -x vivenza | grep -qx "$1" && [ "${state#Z}" = "$state" ]
    }

    cd "$work"
    "$program" &
    pid=$!
    within "[ -n \"\$(shown \"^Tools\$\")\" ]" || fail "the tool panel did not come up"
    # The launch panel closes three seconds after the start.
    sleep 3.5
    import -window root "$out/home.png"

    "$program" broken.tiff || fail "the second launch ended with status $?"
    within "[ -n \"\$(shown \"^Cannot Open Image\$\")\" ]" || fail "the running program showed no alert"
    sleep 0.5
    import -window root "$out/alert.png"
    xdotool windowactivate --sync "$(shown "^Cannot Open Image\$")" key Return
    within "[ -z \"\$(shown \"^Cannot Open Image\$\")\" ]" || fail "the alert stayed up"
    sleep 1
    alive $pid || fail "the program ended when the alert was dismissed"
    [ -n "$(shown "^Tools\$")" ] || fail "the tool panel is gone"
    import -window root "$out/after.png"

    xdotool windowactivate --sync "$(shown "^Tools\$")" key alt+F4
    (sleep 10; kill -KILL $pid 2>/dev/null) &
    watchdog=$!
    status=0
    wait $pid || status=$?
    kill $watchdog 2>/dev/null || true
    pid=
    [ $status -ne 137 ] || fail "closing the tool panel with no image open did not quit"
    [ $status -eq 0 ] || fail "the program quit with status $status"
    kill $wm 2>/dev/null || true
' sh "$program" "$out" "$work"
