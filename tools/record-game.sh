#!/usr/bin/env bash
# Records a short session of the game on the reference device under a virtual X server (keys held
# to scroll, the pointer swept over the monsters, Escape), for the replay test in tests/game.
# Usage: tools/record-game.sh BUILD_DIR OUT_FILE
# Needs Xvfb and xdotool (tools/setup.sh installs them).
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")/.."
source tools/xvfb.sh
unset DISPLAY
zarvo_start_xvfb
trap zarvo_stop_xvfb EXIT
cd "$build/game"
ZARVO_RECORD="$out" ZARVO_DEVICE=reference ./game &
game=$!
sleep 2
xdotool mousemove 400 300
xdotool keydown Right; sleep 1; xdotool keyup Right
xdotool keydown Down; sleep 0.7; xdotool keyup Down
for x in 120 200 280 360 440 520 600 680; do
    xdotool mousemove "$x" $((x / 2 + 150))
    sleep 0.1
done
xdotool keydown Left; sleep 0.5; xdotool keyup Left
xdotool mousemove 410 310
sleep 0.3
xdotool key Escape
wait "$game"
echo "recorded $(stat -c %s "$out") bytes into $out"
