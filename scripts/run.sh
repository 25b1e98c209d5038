#!/usr/bin/env bash
# Installs what is missing, builds the program and its manual (and only what they need) in the
# release preset, and starts it against the simulated instrument ("/sim"). Extra arguments go to
# the program (e.g. /log5).
set -euo pipefail
cd "$(dirname "$0")/.."

# Qt ends in its platform plugin without a display; say so before minutes of building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY unset): run 'xvfb-run -a bash scripts/run.sh' (package xvfb), or the tools with QT_QPA_PLATFORM=offscreen." >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target QMX7702 user_manual

exec ./build/release/bin/QMX7702 /sim "$@"
