#!/usr/bin/env python3
"""Checks that a build registering one CTest test per GoogleTest suite runs every case the same
build ran when it registered one test per case, with the same labels and environment.

    ctest --preset asan --show-only=json-v1 > before.json   (per case)
    ... reconfigure with QMX_GTEST_PER_SUITE=ON ...
    ctest --preset asan --show-only=json-v1 > after.json    (per suite)
    python3 scripts/compare-test-lists.py before.json after.json

Each suite test's binary lists the cases its filter selects (--gtest_list_tests), so the check sees
what gtest will run, not what the registration meant to. Prints every difference; status 1 if any.
"""
import json
import subprocess
import sys

GTEST_FILTER = "--gtest_filter="
# Properties a suite takes from its cases and must keep; the time-out and the skip rule are per suite.
KEPT = ("LABELS", "ENVIRONMENT", "RUN_SERIAL", "RESOURCE_LOCK", "PROCESSORS", "WORKING_DIRECTORY",
        "DISABLED", "WILL_FAIL", "DEPENDS", "FIXTURES_REQUIRED", "FIXTURES_SETUP", "FIXTURES_CLEANUP")


def properties(test):
    found = {p["name"]: p["value"] for p in test.get("properties", [])}
    return {name: json.dumps(found[name], sort_keys=True) for name in KEPT if name in found}


def gtest_filter(test):
    for argument in test.get("command", [])[1:]:
        if argument.startswith(GTEST_FILTER):
            return argument[len(GTEST_FILTER):]
    return None


def listed_cases(binary, test_filter):
    output = subprocess.run([binary, "--gtest_list_tests", GTEST_FILTER + test_filter],
                            check=True, capture_output=True, text=True).stdout
    cases, suite = [], None
    for line in output.splitlines():
        if line.startswith("  "):
            cases.append(suite + "." + line.split()[0])
        elif line.strip() and not line.startswith(" "):
            suite = line.split()[0].rstrip(".")
    return cases


def main(before_path, after_path):
    before = json.load(open(before_path))["tests"]
    after = json.load(open(after_path))["tests"]
    problems = []

    # Per case: "<binary> <Suite.Case>" -> properties. Tests without a single-case filter are the
    # others (slow suites, fuzz replays, scripts); they must be registered unchanged.
    before_cases, before_others = {}, {}
    for test in before:
        test_filter = gtest_filter(test)
        if test_filter is not None and "--gtest_also_run_disabled_tests" in test["command"]:
            before_cases[(test["command"][0], test_filter)] = properties(test)
        else:
            before_others[test["name"]] = (test.get("command"), properties(test))

    after_cases, after_others, names = {}, {}, set()
    for test in after:
        if test["name"] in names:
            problems.append(f"name registered twice: {test['name']}")
        names.add(test["name"])
        if test["name"] in before_others:
            after_others[test["name"]] = (test.get("command"), properties(test))
            continue
        test_filter = gtest_filter(test)
        if test_filter is None or not test_filter.split("-")[0].endswith(".*"):
            problems.append(f"neither a suite nor a test of before: {test['name']}")
            continue
        binary = test["command"][0]
        for case in listed_cases(binary, test_filter):
            if (binary, case) in after_cases:
                problems.append(f"{case} of {binary} runs in two suite tests")
            after_cases[(binary, case)] = (test["name"], properties(test))

    for key, props in sorted(before_cases.items()):
        if key not in after_cases:
            problems.append(f"no longer runs: {key[1]} ({key[0]})")
        elif after_cases[key][1] != props:
            problems.append(f"{key[1]}: properties {props} became {after_cases[key][1]} "
                            f"in {after_cases[key][0]}")
    for key in sorted(set(after_cases) - set(before_cases)):
        problems.append(f"runs now but did not before: {key[1]} ({key[0]})")
    for name, registration in sorted(before_others.items()):
        if after_others.get(name) != registration:
            problems.append(f"{name}: registered as {registration}, now {after_others.get(name)}")

    for problem in problems:
        print(problem)
    suites = len({name for name, _ in after_cases.values()})
    print(f"cases before {len(before_cases)}, cases run by {suites} suite tests after {len(after_cases)}, "
          f"other tests {len(before_others)} / {len(after_others)}, problems {len(problems)}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
