#!/bin/sh
# The shipped winding scenario swept through the built library and compared with its circuit on
# the measured grid: every point measured and the verdict PASS. Prints the summary and the result.
#   qmxsweep-winding.sh QMXSWEEP SCENARIO POINTS WORK_FOLDER
set -u
dir=$4/qmxsweep-winding
rm -rf "$dir"
mkdir -p "$dir" || exit 1
"$1" --emulator "$2" --voltage 10 --stage "20:2000000:log:$3" --compare --out "$dir/winding.qvm" > "$dir/out.txt"
status=$?
grep -E '^(compare|result)=?' "$dir/out.txt"
test $status -eq 0 || { echo "status $status"; exit 1; }
grep -q "^result=1 points=$3 " "$dir/out.txt" || { echo "not every point"; exit 1; }
grep -Eq '^compare .* verdict=PASS$' "$dir/out.txt" || { echo "verdict"; exit 1; }
