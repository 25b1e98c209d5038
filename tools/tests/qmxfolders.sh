#!/bin/sh
# qmxfolders names the program's folders as the program finds them: without QMX7702_PROGRAM_DIR
# the build's program folder, whose default calibration the build wrote; with it, that folder.
#   qmxfolders.sh QMXFOLDERS PROGRAM_FOLDER WORK_FOLDER
set -u
tool=$1
program=$2
dir=$3/qmxfolders-check
rm -rf "$dir"
mkdir -p "$dir/other" || exit 1
run() {
    env "$@" QMX7702_CONFIG_DIR="$dir/config" QMX7702_DATA_DIR="$dir/data" "$tool" > "$dir/out.json" ||
        { echo "status $?"; exit 1; }
}
has() {
    grep -qF "\"$1\": \"$2\"" "$dir/out.json" || { echo "$1 is not $2:"; cat "$dir/out.json"; exit 1; }
}
run -u QMX7702_PROGRAM_DIR
has program "$program/"
has defaultCalibration "$program/QMX7702.qvdc"
test -f "$program/QMX7702.qvdc" || { echo "no $program/QMX7702.qvdc"; exit 1; }
run QMX7702_PROGRAM_DIR="$dir/other"
has program "$dir/other/"
has defaultCalibration "$dir/other/QMX7702.qvdc"
