#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the program as far as it stands:
# one measurement against the simulated instrument, exactly as the program measures, saved as a
# measurement file and summarised. Extra arguments go to qmxsweep (e.g. --stage 20:1000000:log:400).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

out="${TMPDIR:-/tmp}/qmx7702-simulated.qvm"
./build/release/tools/qmxsweep --seed 1 "$@" --out "$out"
echo "saved: $out (read it with: ./build/release/tools/qmxfile dump $out)"
