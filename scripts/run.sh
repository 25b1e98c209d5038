#!/usr/bin/env bash
# Installs what is missing, builds the program and only what it needs in the release preset, and
# starts it against the simulated instrument ("/sim"). Extra arguments go to the program (e.g. /log5).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target QMX7702

exec ./build/release/bin/QMX7702 /sim "$@"
