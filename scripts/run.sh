#!/usr/bin/env bash
# Installs what is missing, builds the program and its manual (and only what they need) in the
# release preset, and starts it against the simulated instrument ("/sim"). Extra arguments go to
# the program (e.g. /log5).
#
# With --emulator [SCENARIO.ini] it starts the program on the built library instead, the library
# finding the emulated instruments of the scenario (the VK7 driving a transformer-like winding,
# libmarlix/emulator/scenarios/vk7-winding.ini, unless another is named). That run keeps its
# settings in build/release/emulator-config, so that a user's own are untouched; the program
# folder's neutral factory calibration, made by the build, serves the emulated serial number.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/emulator-option.sh
shift "$emulator_words"

# Qt ends in its platform plugin without a display; say so before minutes of building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY unset): run 'bash scripts/install-deps.sh', which installs xvfb, then 'xvfb-run -a bash scripts/run.sh'; or the tools with QT_QPA_PLATFORM=offscreen." >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake --preset release >/dev/null
if [ -z "$scenario" ]; then
  cmake --build --preset release -j "$(nproc)" --target QMX7702 user_manual
  exec ./build/release/bin/QMX7702 /sim "$@"
fi

cmake --build --preset release -j "$(nproc)" --target QMX7702 user_manual marlix marlix_emulator_module
config=$(realpath -m build/release/emulator-config)
mkdir -p "$config"
QMX7702_CONFIG_DIR="$config" LIBMARLIX_EMULATOR="$scenario" exec ./build/release/bin/QMX7702 "$@"
