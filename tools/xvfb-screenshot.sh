#!/usr/bin/env bash
# xvfb-screenshot.sh [--size WxH] [--language CODE] [--emulator [SCENARIO.ini]] PNG
#
# xvfb-screenshot.sh PNG: starts the built program with "/sim" under a virtual X server, waits for
# its window "QMX7702", writes a picture of the screen to PNG and ends the program again. For a
# person to look at the program without a display; CI does not run it. Installs the X tools it
# needs when they are missing. The program runs in the build QMX7702_BUILD names (a preset), else in
# the most recently built of the builds there are.
#
# xvfb-screenshot.sh --emulator [SCENARIO.ini] PNG: starts it on the built library with the
# scenario's emulated instruments instead (the winding of vk7-winding.ini unless one is named),
# starts a measurement of QMX7702_SHOT_POINTS points (200 by default) from the measurement page's
# Manual tab, waits until it has ended (up to QMX7702_SHOT_MINUTES, 10 by default) and writes the
# picture with its magnitude chart. The program's own "/as1" answers the prompt before the sweep
# (a key sent to it would need a window manager to reach it).
#
# --size WxH gives the virtual screen's size (1280x900 by default), for instance a laptop's
# 1366x768; --language CODE starts the program in that language (its file in Languages/).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: $0 [--size WxH] [--language CODE] [--emulator [SCENARIO.ini]] PNG"
size=1280x900
language=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size) [[ "${2:-}" =~ ^[0-9]+x[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }; size=$2; shift 2 ;;
    --language) [[ "${2:-}" =~ ^[A-Za-z_]+$ ]] || { echo "$usage" >&2; exit 2; }; language=$2; shift 2 ;;
    *) break ;;
  esac
done
source scripts/emulator-option.sh
shift "$emulator_words"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
png=$(realpath -m "$1")
if [ -n "${QMX7702_BUILD:-}" ]; then
  program="./build/$QMX7702_BUILD/bin/QMX7702"
else
  program=$(ls -t ./build/*/bin/QMX7702 2>/dev/null | head -n 1 || true)
fi
[ -n "$program" ] && [ -x "$program" ] || {
  echo "${program:-QMX7702} is not built (bash scripts/run.sh, or cmake --build --preset dev)" >&2
  exit 1
}

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xauth >/dev/null || need+=(xauth)
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

work=$(mktemp -d)
program_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The first free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Settings, logs and data of this run stay in the temporary folder.
mkdir -p "$work/config"
[ -z "$language" ] || printf '[System]\r\nlanguage=%s\r\n' "$language" >"$work/config/QMX7702.ini"
if [ -z "$scenario" ]; then
  QMX7702_CONFIG_DIR="$work/config" QMX7702_DATA_DIR="$work/data" QT_QPA_PLATFORM=xcb \
    "$program" /sim >"$work/program.log" 2>&1 &
else
  QMX7702_CONFIG_DIR="$work/config" QMX7702_DATA_DIR="$work/data" QT_QPA_PLATFORM=xcb \
    LIBMARLIX_EMULATOR="$scenario" "$program" /as1 >"$work/program.log" 2>&1 &
fi
program_pid=$!

for _ in $(seq 150); do
  xdotool search --name '^QMX7702$' >/dev/null 2>&1 && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; exit 1; }
  sleep 0.2
done
xdotool search --name '^QMX7702$' >/dev/null || { echo "no window titled QMX7702" >&2; exit 1; }
sleep 1  # let it paint
if [ -n "$scenario" ]; then
  # The window fills the screen from its top left corner: the Manual tab, then Start; the run has
  # ended when it asks to save, or when the Start button looks as it did before it was pressed.
  start_button() { import -window root -crop 86x26+400+26 "$work/start-$1.png"; }
  sleep 3  # the instrument arrives
  xdotool mousemove 118 71 click 1
  sleep 1
  # Fewer points than the program's default 800 make a shorter run.
  xdotool mousemove 250 214 click --repeat 3 1 type "${QMX7702_SHOT_POINTS:-200}"
  xdotool key Tab
  start_button ready
  xdotool mousemove 442 39 click 1
  # The prompt for the connection's notes starts the sweep by itself after a second.
  sleep 5
  windows=$(xdotool search --onlyvisible --pid "$program_pid" | wc -l)
  deadline=$((SECONDS + 60 * ${QMX7702_SHOT_MINUTES:-10}))
  while :; do
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; exit 1; }
    # "Measurement done, save now?": not now; the page then shows the chart.
    if [ "$(xdotool search --onlyvisible --pid "$program_pid" | wc -l)" -gt "$windows" ]; then
      xdotool key alt+n
      break
    fi
    start_button now
    cmp -s <(convert "$work/start-ready.png" rgb:-) <(convert "$work/start-now.png" rgb:-) && break
    [ $SECONDS -lt $deadline ] || { echo "the measurement did not end in time" >&2; break; }
    sleep 2
  done
  sleep 1
fi
import -window root "$png"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
echo "$png"
