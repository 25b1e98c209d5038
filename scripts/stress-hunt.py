#!/usr/bin/env python3
"""Runs the C interface's stress (stress_run) over many seeds of every scenario, side by side, and
counts per scenario the runs and the violations by kind; keeps each violation's report and call
list (and, for a crash or a sanitizer's report, the calls made up to it).

    python3 scripts/stress-hunt.py [--preset release] [--seeds 100] [--first-seed 1] [--jobs 3]
                                   [--scenarios vk7,vk7-vk7,...] [--allow KIND,...] [--calls N]
                                   [--time-limit 1800] [--log DIR]

Seeds first-seed .. first-seed+seeds-1 run on every scenario named (all by default). The log folder
(build/stress-hunt/<preset>-<date-time> unless --log) keeps report.txt and violations/<scenario>-<seed>.txt
(the program's report with its call list, or a crash's output) beside <scenario>-<seed>.calls, the
list to replay (stress_run --replay FILE) or shrink (stress_run --shrink FILE). Exits 1 when any run
broke a promise or crashed.
"""
import argparse
import collections
import concurrent.futures
import datetime
import os
import re
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SANITIZER_OPTIONS = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    "TSAN_OPTIONS": "halt_on_error=1:second_deadlock_stack=1:suppressions="
    + os.path.join(ROOT, "scripts", "tsan-suppressions.txt"),
}
SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:|ERROR: LeakSanitizer")
VIOLATION = re.compile(r"^violation (\S+) ", re.MULTILINE)


def scenarios_of(binary):
    out = subprocess.run([binary, "--scenarios"], check=True, capture_output=True, text=True).stdout
    return out.split()


def kind_of(code, out, err):
    """The kind a run ended with; None when it passed."""
    if SANITIZER_REPORT.search(err):
        if "AddressSanitizer" in err:
            return "asan"
        if "ThreadSanitizer" in err:
            return "tsan"
        return "ubsan" if "runtime error:" in err else "leak"
    found = VIOLATION.search(out)
    if found:
        return found.group(1)
    if code == 0:
        return None
    if code == 2:
        return "set-up"
    if code == "timeout":
        return "run-time-limit"
    return "crash"


def run_one(args, log, scenario, seed):
    name = "%s-%d" % (scenario, seed)
    journal = os.path.join(log, "violations", name + ".calls")
    command = [args.binary, "--scenario", scenario, "--seed", str(seed), "--journal", journal]
    if args.calls:
        command += ["--calls", str(args.calls)]
    if args.allow:
        command += ["--allow", args.allow]
    env = dict(os.environ, **SANITIZER_OPTIONS)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True, env=env)
    try:
        out, err = process.communicate(timeout=args.time_limit)
        code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        code = "timeout"
    kind = kind_of(code, out, err)
    if kind is None:
        os.remove(journal)
    else:
        with open(os.path.join(log, "violations", name + ".txt"), "w") as report:
            report.write("command: %s\nexit: %s\n\n%s\n--- stderr ---\n%s" % (" ".join(command), code, out, err[-200000:]))
    return scenario, seed, kind


def table(counts, runs):
    kinds = sorted({kind for per in counts.values() for kind in per})
    lines = ["%-14s %6s %s" % ("scenario", "runs", "violations by kind")]
    for scenario in sorted(runs):
        per = counts[scenario]
        found = ", ".join("%s %d" % (kind, per[kind]) for kind in kinds if per.get(kind))
        lines.append("%-14s %6d %s" % (scenario, runs[scenario], found or "none"))
    lines.append("%-14s %6d %s" % ("all", sum(runs.values()), ", ".join(
        "%s %d" % (kind, sum(counts[s].get(kind, 0) for s in counts)) for kind in kinds) or "none"))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--preset", default="release")
    parser.add_argument("--binary", help="the stress program (default build/<preset>/tests/stress_run)")
    parser.add_argument("--seeds", type=int, default=100)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--scenarios", help="comma-separated names; all by default")
    parser.add_argument("--allow", help="violation kinds not reported, comma-separated")
    parser.add_argument("--calls", type=int, help="calls per run instead of the seed's 300 to 2,000")
    parser.add_argument("--time-limit", type=float, default=1800.0, help="seconds a run may take")
    parser.add_argument("--log")
    args = parser.parse_args()
    args.binary = args.binary or os.path.join(ROOT, "build", args.preset, "tests", "stress_run")
    log = args.log or os.path.join(ROOT, "build", "stress-hunt", "%s-%s" % (
        args.preset, datetime.datetime.now().strftime("%Y%m%d-%H%M%S")))
    os.makedirs(os.path.join(log, "violations"), exist_ok=True)
    scenarios = args.scenarios.split(",") if args.scenarios else scenarios_of(args.binary)
    work = [(scenario, seed) for seed in range(args.first_seed, args.first_seed + args.seeds) for scenario in scenarios]
    counts = collections.defaultdict(collections.Counter)
    runs = collections.Counter()
    lock = threading.Lock()
    started = time.time()
    print("%d runs of %s into %s" % (len(work), args.binary, log), flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, args, log, scenario, seed) for scenario, seed in work]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            scenario, seed, kind = future.result()
            with lock:
                runs[scenario] += 1
                if kind:
                    counts[scenario][kind] += 1
                    print("%s seed %d: %s" % (scenario, seed, kind), flush=True)
                # Written after every run, so that a hunt stopped early leaves its counts.
                text = table(counts, runs)
                with open(os.path.join(log, "report.txt"), "w") as report:
                    report.write("%s, seeds %d..%d, %d of %d runs, %.0f s\n%s\n" % (
                        args.binary, args.first_seed, args.first_seed + args.seeds - 1, done, len(work),
                        time.time() - started, text))
                if done % 50 == 0:
                    print("%d of %d runs, %.0f s" % (done, len(work), time.time() - started), flush=True)
    print(text)
    return 1 if any(counts.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
