#!/usr/bin/env bash
# The fuzz targets of fuzz/, built with the fuzz preset.
#
#   scripts/fuzz.sh [-j JOBS] [SECONDS] [TARGET...]
#                             fuzzes each target (default all) for SECONDS (default 60), starting
#                             from its seeds, JOBS targets at a time (default $FUZZ_JOBS, else half
#                             the cores)
#   scripts/fuzz.sh --replay  runs every target once over each file of its corpus
#
# Fuzzing keeps new inputs in build/fuzz/corpus/<target>/ and prints executions, coverage and
# findings per target; a finding leaves its reproducer in build/fuzz/findings/<target>/ and a non-zero exit.
# Inputs are held to 64 KiB while fuzzing; larger reproducers still replay whole.
# Copy a reproducer to fuzz/corpus/<target>/, named for the fault, once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
# The readers sync every file they save: their scratch folders (under TMPDIR) stay in memory when a
# tmpfs is at hand, or a target that saves runs many times slower.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}"
# A hang is a finding: a reader must finish any input of the corpus sizes within seconds.
timeout_option=-timeout=10

if [ "${1:-}" = "--replay" ]; then
  status=0
  for corpus in fuzz/corpus/*/; do
    name="$(basename "${corpus}")"
    mapfile -t files < <(find "${corpus}" -type f | sort)
    if "${build}/fuzz/${name}" "${timeout_option}" "${files[@]}" > "${build}/replay-${name}.log" 2>&1; then
      echo "replay ${name}: ${#files[@]} inputs passed"
    else
      echo "replay ${name}: FAILED (log: ${build}/replay-${name}.log)"
      tail -n 20 "${build}/replay-${name}.log"
      status=1
    fi
  done
  exit "${status}"
fi

jobs="${FUZZ_JOBS:-$(( $(nproc) / 2 ))}"
if [ "${1:-}" = "-j" ]; then
  jobs="${2:?-j needs a number of jobs}"
  shift 2
fi
[ "${jobs}" -ge 1 ] 2>/dev/null || jobs=1
seconds="${1:-60}"
shift || true
# A word in its place would reach libFuzzer as an unlimited time: the run would never end.
if ! [[ "${seconds}" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: ${seconds}: not a number of seconds (usage: scripts/fuzz.sh [-j JOBS] [SECONDS] [TARGET...] | --replay)" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "${corpus}")"); done
fi

# Prints the target's line; fails on a finding.
fuzz_target() {
  local name="$1"
  local work="${build}/corpus/${name}"
  local findings="${build}/findings/${name}"
  local log="${build}/fuzz-${name}.log"
  mkdir -p "${work}" "${findings}"
  local result=clean
  if ! "${build}/fuzz/${name}" -max_total_time="${seconds}" "${timeout_option}" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="${findings}/" "${work}" "fuzz/corpus/${name}" > "${log}" 2>&1; then
    result=FINDING
  fi
  local executions coverage found
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "${log}" | tail -n 1)"
  coverage="$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' "${log}" | tail -n 1)"
  found="$(find "${findings}" -type f | wc -l)"
  echo "fuzz ${name}: ${seconds} s, ${executions:-?} executions, ${coverage:-? coverage}, ${found} reproducers in ${findings}: ${result}"
  [ "${result}" = clean ]
}

status=0
running=0
for name in "${targets[@]}"; do
  if [ "${running}" -ge "${jobs}" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_target "${name}" &
  running=$((running + 1))
done
while [ "${running}" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "${status}"
