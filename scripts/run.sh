#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the program against the simulated
# instrument ("/sim"). Extra arguments go to the program (e.g. /log5).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

exec ./build/release/bin/QMX7702 /sim "$@"
