#!/bin/sh
# qmxsweep's library options refused before anything runs, each with status 2, the argument named
# and the usage line: a seed the library's instrument cannot take, a comparison without a scenario,
# a scenario that does not load or holds no VK7.
#   qmxsweep-library-options.sh QMXSWEEP SCENARIO_FOLDER
sweep=$1
scenarios=$2
check() {
    expected=$1
    shift
    err=$("$sweep" "$@" --out x.qvm 2>&1 >/dev/null)
    status=$?
    test $status -eq 2 || { echo "$*: status $status"; exit 1; }
    case "$err" in "qmxsweep: $expected"*usage:*) ;; *) echo "$*: $err"; exit 1 ;; esac
}
check "--seed 3: only the simulated instrument takes a seed" --seed 3 --library
check "--seed 3: only the simulated instrument takes a seed" --emulator "$scenarios/vk7-series-rlc.ini" --seed 3
check "--compare: " --compare
check "--compare: " --library --compare
check "--emulator /nonexistent/x.ini: scenario /nonexistent/x.ini cannot be read" --emulator /nonexistent/x.ini
check "--emulator $scenarios/two-instruments.ini: no VK7 in the scenario" \
    --emulator "$scenarios/two-instruments.ini" --compare
