#!/usr/bin/env python3
"""Which test files start a thread: runs each test file's cases alone under strace -f, in a built
preset (dev or asan), and prints per test binary the files whose cases started none.

    python3 scripts/threaded-test-files.py [-j JOBS] BUILD_DIR [BINARY...]

A file counts as threaded when any process of its run creates a thread (clone with CLONE_THREAD),
the programs it starts included. The files it lists are the candidates for a binary's
UNTHREADED_SOURCES; read them too: a thread that only a slow machine's time-out path starts is not
seen. Needs strace and a built preset with its tests registered (ctest --show-only).
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

CASE = re.compile(r"^[ \t]*TEST(_F|_P)?[ \t]*\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)", re.M)


def cases_filter(source):
    """The gtest filter of a source's cases, as qmx_gtest_cases_filter writes it."""
    with open(source, encoding="utf-8", errors="replace") as f:
        text = f.read()
    cases = []
    for kind, suite, name in CASE.findall(text):
        cases.append(f"*{suite}.{name}/*" if kind == "_P" else f"{suite}.{name}")
    return ":".join(cases)


def binaries_and_sources(build):
    """{binary name: [test sources]} from the build's compile commands."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    sources = {}
    for entry in commands:
        match = re.search(r"CMakeFiles/([A-Za-z0-9_]+_tests)\.dir/", entry.get("output", entry["command"]))
        if match:
            sources.setdefault(match.group(1), []).append(entry["file"])
    return sources


def test_runs(build):
    """{binary name: (path, environment, working directory)} from CTest's list of tests."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    runs = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if not command:
            continue
        binary = os.path.basename(command[0])
        if binary in runs:
            continue
        env = {}
        directory = build
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                env.update(item.split("=", 1) for item in prop["value"])
            elif prop["name"] == "WORKING_DIRECTORY":
                directory = prop["value"]
        runs[binary] = (command[0], env, directory)
    return runs


def threads_started(path, env, directory, gtest_filter):
    """(threads created, processes started) by the cases of the filter."""
    with tempfile.NamedTemporaryFile(prefix="strace-", suffix=".log") as log:
        full_env = dict(os.environ, **env)
        # LeakSanitizer's own helper task is no thread of the tests.
        full_env["ASAN_OPTIONS"] = "detect_leaks=0"
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=clone,clone3,fork,vfork,execve", "-o", log.name,
                        path, f"--gtest_filter={gtest_filter}"],
                       cwd=directory, env=full_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=1200, check=False)
        with open(log.name, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    threads = sum(1 for line in lines if "CLONE_THREAD" in line and "= -1" not in line)
    programs = sum(1 for line in lines if "execve(" in line and "= -1" not in line) - 1
    return threads, programs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-j", type=int, default=3)
    parser.add_argument("build")
    parser.add_argument("binaries", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sources = binaries_and_sources(build)
    runs = test_runs(build)
    jobs = []
    for binary, files in sorted(sources.items()):
        if args.binaries and binary not in args.binaries:
            continue
        if binary not in runs:
            print(f"{binary}: no registered test runs it, skipped", file=sys.stderr)
            continue
        for source in sorted(files):
            gtest_filter = cases_filter(source)
            if gtest_filter:
                jobs.append((binary, source, gtest_filter))
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        results = list(pool.map(lambda job: threads_started(*runs[job[0]], job[2]), jobs))
    current = None
    for (binary, source, _), (threads, programs) in zip(jobs, results):
        if binary != current:
            print(f"{binary}:")
            current = binary
        verdict = "starts no thread" if threads == 0 else f"{threads} threads"
        if programs > 0:
            verdict += f", {programs} programs started"
        print(f"  {os.path.relpath(source)}: {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
