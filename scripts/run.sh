#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the program as far as it stands:
# for now the report of the folders the program uses.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
./build/release/tools/qmxfolders
