#!/bin/sh
# A sweep of more points than a measurement holds is refused before it starts, from --stage or
# from the program folder's Default.cfg: status 2, the points asked for and the limit named,
# nothing on stdout and no file written.
#   qmxsweep-sweep-limit.sh QMXSWEEP WORK_FOLDER
set -u
sweep=$1
dir=$2/qmxsweep-sweep-limit
rm -rf "$dir"
mkdir -p "$dir/program" || exit 1
refused() {
    expected=$1
    shift
    out=$("$@" --out "$dir/x.qvm" 2>"$dir/err.txt")
    status=$?
    err=$(cat "$dir/err.txt")
    test $status -eq 2 || { echo "$*: status $status"; exit 1; }
    test -z "$out" || { echo "$*: printed $out"; exit 1; }
    test ! -e "$dir/x.qvm" || { echo "$*: wrote a file"; exit 1; }
    test -z "$(ls -A "$dir/program" | grep -v '^Default.cfg$')" ||
        { echo "$*: wrote into the program folder"; exit 1; }
    case "$err" in "qmxsweep: $expected"*usage:*) ;; *) echo "$*: $err"; exit 1 ;; esac
}
limit="the stages hold 99999 points; a measurement holds at most 65535"
refused "--stage: $limit" "$sweep" --seed 1 --stage 10:1000:log:50000 --stage 1000:1000000:log:50000
refused "--stage: the stages hold 65536 points" \
    "$sweep" --seed 1 --stage 10:1000:log:65000 --stage 1000:2000:lin:537
cat > "$dir/program/Default.cfg" <<'END'
[Measurement]
NumberOfStage=2
[Stage_1]
StartFrequency=10
StopFrequency=1000
PointsPerSweep=50000
[Stage_2]
StartFrequency=1000
StopFrequency=1000000
PointsPerSweep=50000
END
refused "$dir/program/Default.cfg: $limit" env QMX7702_PROGRAM_DIR="$dir/program" "$sweep" --seed 1
