#!/bin/sh
# qmxsweep through the library (here the tests' stand-in, whose receiver is a tenth of the source,
# 14.32° behind, and whose source is 5 V peak for 10 V) compared with a scenario's circuit: a line
# per point, the summary, the result last. A resistive divider of a tenth, in phase, does not
# match, so the status is 1 although the measurement was saved.
#   qmxsweep-compare.sh QMXSWEEP STANDIN QMXDEFAULTCAL WORK_FOLDER
set -u
sweep=$1
dir=$4/qmxsweep-compare
rm -rf "$dir"
mkdir -p "$dir/program" || exit 1
cp "$2" "$dir/program/libmarlix.so" && "$3" "$dir/program/QMX7702.qvdc" || exit 1
cat > "$dir/divider.ini" <<'INI'
[Instrument VK7]
ProductId=0x1B
Model=VK7
EepromSerialNumber=27001
Circuit=series 450 Ohm, node out, shunt 50 Ohm
ReceiverNode=out
INI
QMX7702_PROGRAM_DIR="$dir/program" "$sweep" --emulator "$dir/divider.ini" --voltage 10 --stage 100:10000:log:3 \
    --compare --out "$dir/out.qvm" > "$dir/out.txt"
status=$?
cat "$dir/out.txt"
test $status -eq 1 || { echo "status $status"; exit 1; }
test -f "$dir/out.qvm" || { echo "not saved"; exit 1; }
test "$(wc -l < "$dir/out.txt")" -eq 5 || { echo "not five lines"; exit 1; }
line() { sed -n "$1p" "$dir/out.txt"; }
# 20 lg(49.9975 / 499.9975), and the generator's 5 V peak (10 V peak to peak) / sqrt 2 across
# 499.748 Ohm of 549.748 Ohm.
for n in 0 1 2; do
    line $((n + 1)) | grep -Eq "^point=$n f_hz=[0-9]+\.[0-9]{2} gain_db=-20\.0[0-9]{2} ref_db=-20\.000 \
phase_deg=-14\.3[0-9] ref_deg=0\.00 u1_v=3\.53[0-9]{2} ref_u1_v=3\.2140$" || { echo "point $n"; exit 1; }
done
line 1 | grep -q ' f_hz=100\.00 ' && line 2 | grep -q ' f_hz=1000\.00 ' && line 3 | grep -q ' f_hz=10000\.00 ' ||
    { echo "frequencies"; exit 1; }
line 4 | grep -Eq "^compare points=3 max_dgain_db=0\.0[0-9]{2} max_dphase_deg=14\.3[0-9] max_du1_pct=10\.0[0-9] \
peak_point=[0-2] ref_peak_point=0 f0_hz=none ref_f0_hz=none verdict=FAIL$" || { echo "summary"; exit 1; }
line 5 | grep -q '^result=1 points=3 ' || { echo "result"; exit 1; }
