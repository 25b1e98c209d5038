#!/usr/bin/env python3
"""Runs the README's headless sweep as a newcomer would and checks what it prints.

The README names a build line (`cmake --preset dev && cmake --build --preset dev ... --target T`),
a qmxsweep command and the lines it prints. This script takes all three from the README itself:

  readme-recipe.py --build BUILD_DIR --work WORK_DIR
      on a build tree that exists (what CI has): target T builds the calibration file, the library
      and the emulator module the command loads, and the command, run with that tree's tools,
      prints every quoted line: each figure as quoted, or within a quoted range "low..high";
  readme-recipe.py --build BUILD_DIR --structure
      only the first check, which takes a moment: the sweep itself takes minutes;
  readme-recipe.py --clean WORK_DIR [--jobs N]
      the same on a fresh tree: configures the dev preset into WORK_DIR/build, runs the build line
      there with N jobs (QMX_JOBS, else one per core) and then the command (minutes with a warm
      compiler cache).

Everything the tool and the command write goes to the work folder; the checkout (the README's own
folder, where the command's relative paths are read from) is only read. Exit status 0 when every
check holds; each failure is named on stderr.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What the sweep loads at run time, as the build writes it into the tree.
RUNTIME_FILES = ["bin/QMX7702.qvdc", "bin/libmarlix.so", "bin/libmarlix_emulator.so"]
# Options of the command whose value names a file it writes.
OUTPUT_OPTIONS = {"--out"}


def fail(text):
    print("readme-recipe: " + text, file=sys.stderr)
    return 1


def recipe(readme):
    """The build line's target, the command's words and the quoted lines, from the README."""
    flat = " ".join(readme.split())
    build = re.search(r"`cmake --preset dev && cmake --build --preset dev -j \d+ --target (\S+)`", flat)
    command = re.search(r"^    (build/dev/tools/qmxsweep .*)$", readme.replace("\\\n", " "), re.M)
    quoted = [line.strip() for line in readme.splitlines()
              if re.match(r"^    (point=|compare |result=)", line)]
    if not build or not command or not quoted:
        return None
    return build.group(1), shlex.split(command.group(1)), quoted


def fields(line):
    return dict(part.split("=", 1) for part in line.split() if "=" in part)


def matches(quoted, printed):
    """Empty when the printed value is the quoted one or lies in its range; else the reason."""
    if quoted in ("W", "S"):  # times of the run, named by letter
        return ""
    span = re.fullmatch(r"(-?[\d.]+)\.\.(-?[\d.]+)", quoted)
    if span:
        low, high = sorted(float(value) for value in span.groups())
        try:
            value = float(printed)
        except ValueError:
            return f"{printed} is no number"
        return "" if low <= value <= high else f"{printed} outside {quoted}"
    return "" if quoted == printed else f"{printed}, quoted {quoted}"


def check_output(quoted_lines, output):
    problems = []
    printed = [line for line in output.splitlines() if line]
    for quoted in quoted_lines:
        want = fields(quoted)
        key = quoted.split()[0]  # "point=273", "compare" or "result=1"
        found = [line for line in printed if line.split()[0] == key]
        if not found:
            problems.append(f"no printed line for {key}")
            continue
        got = fields(found[0])
        for name, value in want.items():
            if name not in got:
                problems.append(f"{key}: {name} not printed")
                continue
            reason = matches(value, got[name])
            if reason:
                problems.append(f"{key}: {name}={reason}")
    return problems


def built_by(build_dir, target):
    """The runtime files the target's build writes, from the tree's own build commands."""
    commands = subprocess.run(["ninja", "-C", build_dir, "-t", "commands", target],
                              capture_output=True, text=True)
    if commands.returncode != 0:
        return None
    return [name for name in RUNTIME_FILES if name in commands.stdout]


def run_command(words, source, build_dir, work):
    """The command run in the work folder on the given tree's tools. The files it reads are found
    in the checkout, where the README's reader has them; the files it writes stay relative, in the
    work folder, even where the checkout has a file of that name (a run of the README's command)."""
    adapted = []
    writes = False
    for word in words:
        if word.startswith("build/dev/"):
            word = os.path.join(build_dir, word[len("build/dev/"):])
        elif not writes and os.path.exists(os.path.join(source, word)):
            word = os.path.join(source, word)
        writes = word in OUTPUT_OPTIONS
        adapted.append(word)
    return subprocess.run(adapted, cwd=work, capture_output=True, text=True)


def default_jobs():
    return int(os.environ.get("QMX_JOBS") or os.cpu_count() or 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--build", help="an existing build tree")
    where.add_argument("--clean", metavar="WORK", help="build a fresh dev tree under WORK first")
    parser.add_argument("--work", help="where the command runs (with --build)")
    parser.add_argument("--structure", action="store_true", help="check the build line's target only")
    parser.add_argument("--jobs", type=int, default=default_jobs(),
                        help="build jobs with --clean (default: QMX_JOBS, else one per core)")
    parser.add_argument("--readme", default=os.path.join(CHECKOUT, "README.md"))
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error("--jobs takes a number of at least 1")
    source = os.path.dirname(os.path.abspath(args.readme))

    with open(args.readme, encoding="utf-8") as file:
        found = recipe(file.read())
    if not found:
        return fail("the README names no build line, qmxsweep command or printed lines")
    target, words, quoted = found

    if args.clean:
        work = os.path.abspath(args.clean)
        build_dir = os.path.join(work, "build")
        for step in (["cmake", "--preset", "dev", "-B", build_dir],
                     ["cmake", "--build", build_dir, "-j", str(args.jobs), "--target", target]):
            if subprocess.run(step, cwd=source, stdout=subprocess.DEVNULL).returncode != 0:
                return fail("failed: " + " ".join(step))
    else:
        build_dir = os.path.abspath(args.build)
        work = os.path.abspath(args.work or os.getcwd())
    os.makedirs(work, exist_ok=True)

    problems = []
    written = built_by(build_dir, target)
    if written is None:
        problems.append(f"target {target} is not in {build_dir}")
    else:
        problems += [f"target {target} does not build {name}" for name in RUNTIME_FILES if name not in written]
    if not args.structure:
        result = run_command(words, source, build_dir, work)
        if result.returncode != 0:
            problems.append(f"the command ended with status {result.returncode}: {result.stderr.strip()}")
        problems += check_output(quoted, result.stdout)
    for problem in problems:
        fail(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
