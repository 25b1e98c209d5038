#!/usr/bin/env bash
# Installs what is missing, builds every preset that carries tests and runs them:
# the debug build runs everything, the sanitizer builds rerun the code that has threads or parses input,
# and the fuzz targets replay their corpora.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="$(nproc)"
run_preset() {
  local preset="$1"; shift
  echo "=== ${preset}: configure and build"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  echo "=== ${preset}: test"
  ctest --preset "${preset}" -j "${jobs}" "$@"
}

run_preset dev
# Qt's own code is not built with the sanitizers; its tests stay in the debug run.
run_preset asan -LE '^ui$'
run_preset tsan -LE '^ui$'
# Every fuzz target over its corpus, so a fault once found stays mended.
if command -v clang++ >/dev/null; then
  echo "=== fuzz: build and replay the corpora"
  FUZZ_BUILD_JOBS="${jobs}" bash scripts/fuzz.sh --replay
fi
