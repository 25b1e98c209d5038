#!/bin/sh
# readme-recipe writes only into its work folder, also where the checkout already holds the file
# the README's command writes, and builds a fresh tree with the machine's jobs or the ones asked
# for. It runs on a checkout of its own: a README, the scenario its command reads, the user's
# winding.qvm, a build tree whose qmxsweep writes its --out file, and a cmake that only records.
#   readme-recipe-work.sh READMERECIPE WORK_FOLDER
set -u
tool=$1
dir=$2/readme-recipe-check
rm -rf "$dir"
mkdir -p "$dir/src/tools" "$dir/src/scenarios" "$dir/bin" "$dir/tree/tools" || exit 1
src=$dir/src
cp "$tool" "$src/tools/readme-recipe.py" || exit 1

cat > "$src/README.md" <<'EOF'
The sweep, after `cmake --preset dev && cmake --build --preset dev
-j 4 --target qmx_tools`:

    build/dev/tools/qmxsweep --emulator scenarios/winding.ini --stage 20:2000000:log:2 \
        --out winding.qvm

prints

    point=0 f_hz=20.00 gain_db=-2.30..-2.40
    compare points=2 verdict=PASS
    result=1 points=2 wall_s=W waits_s=S
EOF
echo "[Circuit]" > "$src/scenarios/winding.ini"
echo "the user's sweep" > "$src/winding.qvm"

# The build tree: what its target builds, and a qmxsweep that reads its scenario and writes --out.
cat > "$dir/tree/build.ninja" <<'EOF'
rule make
  command = touch $out
build bin/QMX7702.qvdc: make
build bin/libmarlix.so: make
build bin/libmarlix_emulator.so: make
build qmx_tools: phony bin/QMX7702.qvdc bin/libmarlix.so bin/libmarlix_emulator.so
EOF
cat > "$dir/tree/tools/qmxsweep" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do
    case $1 in
        --emulator) scenario=$2; shift ;;
        --out) out=$2; shift ;;
    esac
    shift
done
test -r "$scenario" || { echo "cannot read $scenario" >&2; exit 2; }
echo "swept in $(pwd)" > "$out" || exit 2
echo "point=0 f_hz=20.00 gain_db=-2.338"
echo "compare points=2 verdict=PASS"
echo "result=1 points=2 wall_s=1.5 waits_s=0.5"
EOF
chmod +x "$dir/tree/tools/qmxsweep"

# A cmake that records each call and makes the tree a configure would.
cat > "$dir/bin/cmake" <<EOF
#!/bin/sh
echo "\$*" >> "$dir/cmake.log"
if [ "\$1" = --preset ]; then
    mkdir -p "\$4/tools" && cp "$dir/tree/build.ninja" "\$4/" && cp "$dir/tree/tools/qmxsweep" "\$4/tools/"
fi
EOF
chmod +x "$dir/bin/cmake"

snapshot() {
    (cd "$src" && find . -type f -exec cksum {} + | sort)
}
before=$(snapshot)
fail() {
    echo "$1"
    exit 1
}
checkout_unchanged() {
    test "$(snapshot)" = "$before" || fail "$1: the checkout changed"
    test "$(cat "$src/winding.qvm")" = "the user's sweep" || fail "$1: the user's winding.qvm was overwritten"
}
written_in() {
    test "$(cat "$1/winding.qvm" 2>/dev/null)" = "swept in $1" || fail "no winding.qvm written in $1"
}

python3 "$src/tools/readme-recipe.py" --build "$dir/tree" --work "$dir/work" || fail "--work: status $?"
checkout_unchanged "--work"
written_in "$dir/work"

# A fresh tree: one job per core, QMX_JOBS, or --jobs.
cores=$(python3 -c 'import os; print(os.cpu_count())')
#   clean NAME JOBS_EXPECTED QMX_JOBS [OPTION...]   (QMX_JOBS empty: not set)
clean() {
    name=$1
    jobs=$2
    qmxjobs=$3
    shift 3
    : > "$dir/cmake.log"
    if [ -n "$qmxjobs" ]; then jobsvar="QMX_JOBS=$qmxjobs"; else jobsvar="-u QMX_JOBS"; fi
    env $jobsvar PATH="$dir/bin:$PATH" python3 "$src/tools/readme-recipe.py" --clean "$dir/$name" "$@" ||
        fail "--clean ($name): status $?"
    checkout_unchanged "--clean ($name)"
    written_in "$dir/$name"
    grep -qxF -- "--build $dir/$name/build -j $jobs --target qmx_tools" "$dir/cmake.log" ||
        fail "--clean ($name) did not build with $jobs jobs: $(cat "$dir/cmake.log")"
}
clean machine "$cores" ""
clean qmxjobs 2 2
clean option 5 2 --jobs 5
exit 0
