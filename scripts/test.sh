#!/usr/bin/env bash
# Installs what is missing, builds every preset that carries tests and runs them:
# the debug build runs everything, the sanitizer builds rerun all but the Qt windows' tests,
# and the fuzz targets replay their corpora.
# A failing phase does not stop the others: every preset is built and tested, and the run fails at
# the end if any phase failed. The last lines are each phase's wall and CPU time (user + system).
set -uo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"
phase_lines=()
failed=()
failed_test_presets=()

# The CPU time (user + system) of this shell's finished children so far, in hundredths of a
# second: fields 16 and 17 of /proc/<pid>/stat, in clock ticks.
ticks_per_second="$(getconf CLK_TCK)"
children_cpu() {
  local fields
  read -r -a fields < "/proc/$$/stat"
  # The command name (field 2) is one word here: bash.
  echo $(((fields[15] + fields[16]) * 100 / ticks_per_second))
}

hundredths() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }

# phase <name> <command>...: runs the command, records its time and whether it failed.
phase() {
  local name="$1"; shift
  echo "=== ${name}"
  local start_wall start_cpu status
  start_wall="$(date +%s%N)"
  start_cpu="$(children_cpu)"
  "$@"
  status=$?
  local wall=$((($(date +%s%N) - start_wall) / 10000000))
  local cpu=$(($(children_cpu) - start_cpu))
  local result=ok
  if [ "${status}" -ne 0 ]; then
    result="FAILED (${status})"
    failed+=("${name}")
  fi
  phase_lines+=("$(printf '%-16s %10s %10s  %s' "${name}" "$(hundredths "${wall}")" "$(hundredths "${cpu}")" "${result}")")
  # Also at once, so a run stopped by CI's time limit still shows where its time went.
  echo "=== ${phase_lines[-1]}"
  return "${status}"
}

skipped() {
  phase_lines+=("$(printf '%-16s %10s %10s  %s' "$1" - - "not run: $2")")
  failed+=("$1")
}

build_preset() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "${jobs}"
}

# ctest names the failed tests of its last run here; an older list must not stand for this run's.
failed_tests_log() { echo "build/$1/Testing/Temporary/LastTestsFailed.log"; }

# run_preset <preset> [ctest arguments]: builds, then runs the tests when the build passed.
run_preset() {
  local preset="$1"; shift
  if phase "${preset} build" build_preset "${preset}"; then
    rm -f "$(failed_tests_log "${preset}")"
    phase "${preset} test" ctest --preset "${preset}" -j "${jobs}" "$@" || failed_test_presets+=("${preset}")
  else
    skipped "${preset} test" "the build failed"
  fi
}

if phase install bash scripts/install-deps.sh; then
  run_preset dev
  # Qt's own code is not built with the sanitizers; the Qt windows' tests stay in the debug run.
  run_preset asan -LE '^ui$'
  run_preset tsan -LE '^ui$'
  # Every fuzz target over its corpus, so a fault once found stays mended.
  if command -v clang++ >/dev/null; then
    if phase "fuzz build" build_preset fuzz; then
      phase "fuzz replay" bash scripts/fuzz.sh --replay
    else
      skipped "fuzz replay" "the build failed"
    fi
  else
    skipped "fuzz replay" "no clang++"
  fi
fi

echo
printf '%-16s %10s %10s  %s\n' phase "wall s" "cpu s" result
printf '%s\n' "${phase_lines[@]}"
# The failed tests last, so that the tail of a CI log names them.
for preset in "${failed_test_presets[@]}"; do
  log="$(failed_tests_log "${preset}")"
  echo
  if [ -s "${log}" ]; then
    echo "failed tests in ${preset}:"
    # Lines are "<number>:<test name>".
    sed 's/^[0-9]*:/  /' "${log}"
  else
    echo "failed tests in ${preset}: ctest named none (see its output above)"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "$(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
  exit 1
fi
echo "all phases passed"
