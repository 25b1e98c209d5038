#!/usr/bin/env python3
"""Hunts tests that fail now and then: runs the tests that start a thread under tsan and asan round
after round, each round pinned to a pair of cores (as CI runs on two) while a loop of compiles
loads other cores, and reports every test that failed with its rate (failed rounds / rounds).

    python3 scripts/flake-hunt.py [--rounds 20] [--lanes 2,3 4,5 6,7] [--load-cores 2-7]
                                  [--load-jobs 2] [--presets tsan,asan] [-R REGEX] [-E REGEX]
                                  [--no-build] [--log DIR]

The threaded tests are what the tsan preset builds (it leaves out what starts no thread); under asan
the same suites of the same binaries. A round runs them once through CTest on one lane's cores, with
as many jobs as CI's test phases run on that many cores (half as many again); lanes run side by
side, each taking the next round until all are done. The lanes share the builds: the tests that are
no GoogleTest suite (the tools', the examples', the build checks) write into the build tree under
fixed names, so they run after a round's suites and one lane at a time. -R/-E choose tests by name
(Python regular expressions), for instance to run many rounds of a suite that failed. No failed test
is run again within a round: a rate counts failed rounds.

The log folder (build/flake-hunt/<date-time> unless --log) keeps report.txt, each round's CTest
output (rounds/), its JUnit file (junit/) and each failure's output (failures/<preset>/). Exits 1
when any test failed.
"""
import argparse
import contextlib
import datetime
import json
import os
import random
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SUITE_FILTER = re.compile(r"^--gtest_filter=([^.:*]+)\.\*")


def parse_cpus(text):
    """'2-4,7' -> [2, 3, 4, 7]."""
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.extend(range(int(first), int(last or first) + 1))
    return cpus


def cpu_list(cpus):
    return ",".join(str(cpu) for cpu in cpus)


def pinned(cpus, command):
    return ["taskset", "-c", cpu_list(cpus)] + command


class Children:
    """The processes the hunt runs at a time, each in a process group of its own (CTest's tests,
    a compiler's own programs), so that a stopped hunt stops them all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = set()
        self.stopping = False

    def run(self, command, **kwargs):
        with self.lock:
            if self.stopping:
                return None
            process = subprocess.Popen(command, start_new_session=True, **kwargs)
            self.running.add(process)
        try:
            return process.wait()
        finally:
            with self.lock:
                self.running.discard(process)

    def stop(self):
        with self.lock:
            self.stopping = True
            for process in self.running:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass


CHILDREN = Children()


def build(preset, cpus):
    subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(pinned(cpus, ["cmake", "--build", "--preset", preset, "-j", str(len(cpus))]), cwd=ROOT,
                   check=True)


def listed_tests(preset):
    """[(number, name, labels, key, suite)] of the preset's tests in CTest's numbering; suite tells a
    GoogleTest run from the other tests. Listing also writes
    the suite lists CTest reads, before lanes start that could otherwise write them side by side."""
    listing = subprocess.run(["ctest", "--preset", preset, "--show-only=json-v1"], cwd=ROOT, check=True,
                             capture_output=True, text=True).stdout
    tests = []
    for number, test in enumerate(json.loads(listing)["tests"], start=1):
        labels = []
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                labels = prop["value"]
        command = test.get("command") or [""]
        suite = next((m.group(1) for m in map(SUITE_FILTER.match, command[1:]) if m), None)
        # A suite is the same one in both presets when the same binary runs it; a slow test (a list
        # of cases) by its name.
        key = (os.path.basename(command[0]), suite) if suite and "slow" not in labels else ("", test["name"])
        gtest = any(argument.startswith("--gtest_filter=") for argument in command[1:])
        tests.append((number, test["name"], labels, key, gtest))
    return tests


def threaded_tests(presets, include, exclude):
    """{preset: [(number, name, suite)]}: every test of tsan but the Qt windows', and under asan
    those whose suite tsan also has."""
    tsan_tests = [t for t in listed_tests("tsan") if "ui" not in t[2]]
    tsan_keys = {t[3] for t in tsan_tests}
    chosen = {}
    for preset in presets:
        tests = tsan_tests if preset == "tsan" else [t for t in listed_tests(preset) if t[3] in tsan_keys]
        chosen[preset] = [(number, name, gtest) for number, name, _, _, gtest in tests
                          if (not include or re.search(include, name)) and not (exclude and re.search(exclude, name))]
    return chosen


class Load:
    """Compiles the preset's own sources over and over (with no compiler cache) on the load cores,
    so many at a time, until stopped."""

    def __init__(self, preset, cpus, jobs):
        with open(os.path.join(ROOT, "build", preset, "compile_commands.json"), encoding="utf-8") as f:
            self.commands = [e for e in json.load(f) if os.path.exists(e["file"])]
        self.cpus = cpus
        self.stopped = threading.Event()
        self.output = tempfile.TemporaryDirectory(prefix="flake-hunt-load-")
        self.threads = [threading.Thread(target=self.worker, args=(i,), daemon=True) for i in range(jobs)]

    def worker(self, index):
        generator = random.Random(index)
        target = os.path.join(self.output.name, f"{index}.o")
        while not self.stopped.is_set():
            entry = generator.choice(self.commands)
            command = shlex.split(entry["command"])
            command[command.index("-o") + 1] = target
            if CHILDREN.run(pinned(self.cpus, command), cwd=entry["directory"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL) is None:
                return

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *_):
        self.stopped.set()
        CHILDREN.stop()
        for thread in self.threads:
            thread.join()
        self.output.cleanup()


class Hunt:
    def __init__(self, args, tests):
        self.args = args
        self.tests = tests
        self.lock = threading.Lock()
        self.next_round = 1
        self.rounds_done = {preset: 0 for preset in tests}
        self.failures = {}  # (preset, test) -> [round log paths]
        self.round_errors = []
        for folder in ("rounds", "junit", "selection"):
            os.makedirs(os.path.join(args.log, folder), exist_ok=True)
        # The GoogleTest suites keep their files in folders of their own; the other tests (the
        # tools', the examples', the build checks) write into the build tree under fixed names, so
        # only one lane at a time runs those.
        self.tree_lock = threading.Lock()
        self.selection = {}
        for preset, chosen in tests.items():
            for part, gtest in (("suites", True), ("tree", False)):
                numbers = [str(number) for number, _, suite in chosen if suite == gtest]
                if not numbers:
                    continue
                # CTest reads "start,end,stride,number,number..."; no range, the numbers alone.
                path = os.path.join(args.log, "selection", f"{preset}-{part}.txt")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("0,0,0," + ",".join(numbers) + "\n")
                self.selection[preset, part] = path

    def take_round(self):
        with self.lock:
            if self.next_round > self.args.rounds:
                return None
            self.next_round += 1
            return self.next_round - 1

    def lane(self, cpus):
        while (number := self.take_round()) is not None:
            for preset in self.tests:
                self.run_round(preset, number, cpus)

    def run_round(self, preset, number, cpus):
        name = f"{preset}-round{number:03d}"
        start = time.monotonic()
        failed = []
        errors = []
        for part in ("suites", "tree"):
            if (preset, part) not in self.selection:
                continue
            with self.tree_lock if part == "tree" else contextlib.nullcontext():
                status, output, junit = self.run_ctest(preset, part, f"{name}-{part}", cpus)
            if status is None or CHILDREN.stopping:
                return
            part_failed = self.failed_tests(preset, number, junit)
            if status != 0 and not part_failed:
                errors.append(f"{name}: ctest exited {status} naming no failed test, see {output}")
            failed.extend(part_failed)
        with self.lock:
            self.rounds_done[preset] += 1
            self.round_errors.extend(errors)
            print(f"{name} on cores {cpu_list(cpus)}: {len(failed)} of {len(self.tests[preset])} failed"
                  f"{': ' + ', '.join(failed) if failed else ''} ({time.monotonic() - start:.0f} s)", flush=True)

    def run_ctest(self, preset, part, name, cpus):
        junit = os.path.join(self.args.log, "junit", name + ".xml")
        output = os.path.join(self.args.log, "rounds", name + ".log")
        with open(output, "w", encoding="utf-8") as log:
            status = CHILDREN.run(pinned(cpus, [
                "ctest", "--preset", preset, "-j", str(len(cpus) * 3 // 2), "-I", self.selection[preset, part],
                "--output-junit", junit, "--test-output-size-failed", "4000000", "--no-tests=error"]),
                cwd=ROOT, stdout=log, stderr=subprocess.STDOUT)
        return status, output, junit

    def failed_tests(self, preset, number, junit):
        """Keeps each failure's output beside the others of its test; returns the failed names."""
        try:
            cases = ElementTree.parse(junit).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError):
            return []
        folder = os.path.join(self.args.log, "failures", preset)
        failed = []
        for case in cases:
            if case.get("status") != "fail" and case.find("failure") is None:
                continue
            test = case.get("name")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, f"{re.sub(r'[^A-Za-z0-9_.@-]', '_', test)}.round{number:03d}.log")
            with open(path, "w", encoding="utf-8") as f:
                failure = case.find("failure")
                if failure is not None and failure.get("message"):
                    f.write(failure.get("message") + "\n")
                f.write(case.findtext("system-out") or "")
            failed.append(test)
            with self.lock:
                self.failures.setdefault((preset, test), []).append(os.path.relpath(path, self.args.log))
        return failed

    def report(self, tree, seconds):
        lines = [f"flake hunt on {tree}",
                 f"lanes {' '.join(cpu_list(l) for l in self.args.lanes)}, load: {self.args.load_jobs} compile jobs on "
                 f"cores {cpu_list(self.args.load_cores) if self.args.load_jobs else '-'}, {seconds / 60:.0f} min"]
        for preset, chosen in self.tests.items():
            lines.append(f"{preset}: {self.rounds_done[preset]} rounds of {len(chosen)} tests")
        if not self.failures and not self.round_errors:
            lines.append("no test failed")
        for (preset, test), logs in sorted(self.failures.items()):
            lines.append(f"  {preset} {test}: {len(logs)}/{self.rounds_done[preset]} failed, {' '.join(logs)}")
        lines.extend(self.round_errors)
        return "\n".join(lines) + "\n"


def tree_description():
    def git(*args):
        return subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True, check=False).stdout.strip()
    dirty = " with uncommitted changes" if git("status", "--porcelain", "--untracked-files=no") else ""
    return f"{git('rev-parse', '--abbrev-ref', 'HEAD')} at {git('log', '-1', '--format=%h %cI')}{dirty}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--lanes", nargs="+", type=parse_cpus, default=[[2, 3]],
                        help="one core list per lane, each a set of cores a round runs on (default 2,3)")
    parser.add_argument("--load-cores", type=parse_cpus, help="cores of the compile loop (default 4-7)")
    parser.add_argument("--load-jobs", type=int, default=2, help="compiles at a time, 0 for none")
    parser.add_argument("--presets", default="tsan,asan")
    parser.add_argument("-R", dest="include", help="only the tests whose names match")
    parser.add_argument("-E", dest="exclude", help="none of the tests whose names match")
    parser.add_argument("--no-build", action="store_true", help="use the presets' builds as they are")
    parser.add_argument("--log")
    args = parser.parse_args()
    args.presets = args.presets.split(",")
    args.load_cores = args.load_cores or [4, 5, 6, 7]
    args.log = os.path.abspath(args.log or os.path.join(
        ROOT, "build", "flake-hunt", datetime.datetime.now().strftime("%Y%m%d-%H%M%S")))
    unknown = set(args.presets) - {"tsan", "asan"}
    if unknown:
        parser.error(f"unknown presets {', '.join(sorted(unknown))}: tsan and asan carry the threaded tests")

    build_cpus = sorted({cpu for lane in args.lanes for cpu in lane} | set(args.load_cores))
    if not args.no_build:
        # asan's threaded tests are those tsan has, so tsan is built for its list in any case.
        for preset in dict.fromkeys(["tsan"] + args.presets):
            build(preset, build_cpus)
    tests = threaded_tests(args.presets, args.include, args.exclude)
    for preset, chosen in tests.items():
        if not chosen:
            sys.exit(f"no test of {preset} is chosen")
    os.makedirs(args.log, exist_ok=True)
    hunt = Hunt(args, tests)
    tree = tree_description()
    print(f"{args.rounds} rounds of {', '.join(f'{len(c)} {p} tests' for p, c in tests.items())} on lanes "
          f"{' '.join(cpu_list(l) for l in args.lanes)}; logs in {args.log}", flush=True)
    # Stopped from outside, the rounds so far are still reported.
    signal.signal(signal.SIGTERM, lambda *_: CHILDREN.stop())
    signal.signal(signal.SIGINT, lambda *_: CHILDREN.stop())
    start = time.monotonic()
    with Load(args.presets[0], args.load_cores, args.load_jobs):
        lanes = [threading.Thread(target=hunt.lane, args=(cpus,)) for cpus in args.lanes]
        for lane in lanes:
            lane.start()
        for lane in lanes:
            lane.join()
    report = hunt.report(tree, time.monotonic() - start)
    with open(os.path.join(args.log, "report.txt"), "w", encoding="utf-8") as f:
        f.write(report)
    print("\n" + report, end="")
    return 1 if hunt.failures or hunt.round_errors else 0


if __name__ == "__main__":
    sys.exit(main())
