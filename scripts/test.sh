#!/usr/bin/env bash
# Installs what is missing, builds every preset that carries tests and runs them: asan every test
# and the fuzz targets' corpora, tsan every test that starts a thread but the Qt windows'.
# A failing phase does not stop the others: every preset is built and tested, and the run fails at
# the end if any phase failed. The last lines are each phase's wall and CPU time (user + system).
set -uo pipefail
cd "$(dirname "$0")/.."

# QMX_JOBS holds the build and the tests to fewer jobs than the cores on a shared machine.
jobs="${QMX_JOBS:-$(nproc)}"
# Under the sanitizers the tests but the windows' keep about half the cores busy: most wait on
# emulated real time. Half as many jobs again fill that wait (two cores: tsan's 556 s became 425).
waiting_test_jobs=$((jobs * 3 / 2))
phase_lines=()
failed=()
failed_test_lists=()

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

# test_phase <name> <preset> <jobs> [ctest arguments]: runs the preset's tests (those the arguments
# choose).
# Keeps the names of the failed tests for the end of the run, before the next phase of the same
# preset replaces ctest's list.
test_phase() {
  local name="$1" preset="$2" test_jobs="$3"; shift 3
  local log
  log="$(failed_tests_log "${preset}")"
  rm -f "${log}"
  if ! phase "${name}" ctest --preset "${preset}" -j "${test_jobs}" "$@"; then
    if [ -s "${log}" ]; then
      # Lines are "<number>:<test name>".
      failed_test_lists+=("failed tests in ${name}:"$'\n'"$(sed 's/^[0-9]*:/  /' "${log}")")
    else
      failed_test_lists+=("failed tests in ${name}: ctest named none (see its output above)")
    fi
  fi
}

# run_preset <preset> <test jobs> [ctest arguments]: builds, then runs the tests when the build
# passed; fails only when the build did.
run_preset() {
  local preset="$1" test_jobs="$2"; shift 2
  if phase "${preset} build" build_preset "${preset}"; then
    test_phase "${preset} test" "${preset}" "${test_jobs}" "$@"
  else
    skipped "${preset} test" "the build failed"
    return 1
  fi
}

if phase install bash scripts/install-deps.sh; then
  if run_preset asan "${waiting_test_jobs}" -LE '^(ui|fuzz)$'; then
    # As many as there are cores: under asan twice as many starved a journey's window of the
    # processor for longer than the measurement's hand-over of a point may take (5 s).
    test_phase "asan ui test" asan "${jobs}" -L '^ui$'
    # Every fuzz target over its corpus, so a fault once found stays mended; the asan build carries
    # them as plain programs, and links them for libFuzzer too (scripts/fuzz.sh fuzzes them).
    test_phase "fuzz replay" asan "${jobs}" -L '^fuzz$'
  else
    skipped "asan ui test" "the build failed"
    skipped "fuzz replay" "the build failed"
  fi
  # Qt's own code is not built with the sanitizers; ThreadSanitizer would report its threads.
  run_preset tsan "${waiting_test_jobs}" -LE '^ui$'
fi

echo
printf '%-16s %10s %10s  %s\n' phase "wall s" "cpu s" result
printf '%s\n' "${phase_lines[@]}"
# The failed tests last, so that the tail of a CI log names them.
for list in "${failed_test_lists[@]}"; do
  echo
  echo "${list}"
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "$(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
  exit 1
fi
echo "all phases passed"
