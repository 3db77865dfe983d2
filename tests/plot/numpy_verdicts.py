#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""Runs velmorit-plot's --stats and --limits on scope.csv in the current
folder, and checks what they write against numpy's own computation from
the waveform table's values, with the readers users read them with:
Python's csv and json, jq and junitparser.

Usage: numpy_verdicts.py VELMORIT_PLOT

The log's blocks are in volts (its "*lrn?" reply gives the scale). Exits
77 when numpy, junitparser or jq is missing, 1 on any disagreement (each
one said), 0 otherwise.
"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import numpy as np
    import numpy_tables as nt
except ImportError:
    print("numpy is not installed (Debian's python3-numpy is among the test packages)")
    sys.exit(77)
try:
    from junitparser import JUnitXml, Failure
except ImportError:
    print("junitparser is not installed (Debian's python3-junitparser is among the test packages)")
    sys.exit(77)
if shutil.which("jq") is None:
    print("jq is not installed (it is among the test packages)")
    sys.exit(77)

plot = sys.argv[1]
problems = []

# The limits the verdicts are checked against, as the file below writes them.
LIMITS = {1: {"frequency_hz": (981.0, 1001.0), "peak_to_peak": (None, 50.0)},
          2: {"duty_cycle": (0.2, 0.3)}}
LIMITS_FILE = """# made for the test
[channel 1]
frequency_hz = 981 .. 1001 Hz   # a drift that leaves it
peak_to_peak <= 50 V
[channel 2]
duty_cycle = 0.2 .. 0.3
"""


def run(*arguments, status=0):
    done = subprocess.run([plot, *arguments], capture_output=True, env=dict(os.environ, LC_ALL="C"))
    if done.returncode != status:
        problems.append(f"{' '.join(arguments)}: status {done.returncode}, expected {status}: {done.stderr!r}")
    return done


def close(got, expected, rtol=1e-9):
    if got is None or expected is None:
        return got is None and expected is None
    return got == expected or abs(got - expected) <= rtol * max(1.0, abs(expected))


def check(what, got, expected, rtol=1e-9):
    if not close(got, expected, rtol):
        problems.append(f"{what}: {got!r}, expected {expected!r}")


def cell(text):
    return None if text == "" else float(text)


def channels_of(path):
    with open(path, newline="") as f:
        header = next(csv.reader(f))
    return [int(re.search(r"channel (\d)", header[2 + 2 * b]).group(1)) for b in range((len(header) - 1) // 2)]


def expected_statistics(blocks):
    """(channel, figure) -> the statistics by their definitions."""
    result = {}
    for channel in sorted({c for _, c, _ in blocks}):
        own = [(n, f) for n, c, f in blocks if c == channel]
        for figure in nt.FIGURES:
            taken = [(n, f[figure]) for n, f in own if f[figure] is not None]
            x = np.array([v for _, v in taken])
            row = {"blocks": len(own), "count": len(taken)}
            for key in ["min", "max", "mean", "std", "first", "last", "min_block", "max_block"]:
                row[key] = None
            if taken:
                row.update(min=float(np.min(x)), max=float(np.max(x)), mean=float(np.mean(x)),
                           first=taken[0][1], last=taken[-1][1],
                           min_block=taken[int(np.argmin(x))][0], max_block=taken[int(np.argmax(x))][0])
                if len(taken) > 1:
                    row["std"] = float(np.std(x, ddof=1))
            result[(channel, figure)] = row
    return result


def check_statistics(rows, expected, source):
    if [(r["channel"], r["figure"]) for r in rows] != list(expected):
        problems.append(f"{source}: rows {[(r['channel'], r['figure']) for r in rows]}")
        return
    for r in rows:
        e = expected[(r["channel"], r["figure"])]
        for key, value in e.items():
            check(f"{source} channel {r['channel']} {r['figure']} {key}", r[key], value)


def expected_checks(number, channel, f):
    """[(figure, value, low, high, passed)] of a block, by the limits' definition."""
    checks = []
    for figure, (low, high) in LIMITS.get(channel, {}).items():
        value = f[figure]
        passed = value is not None and (low is None or value >= low) and (high is None or value <= high)
        checks.append((figure, value, low, high, passed))
    return checks


def check_verdict_line(line, number, channel, checks):
    head = f"block {number} channel {channel}: "
    if not line.startswith(head):
        problems.append(f"verdict line {line!r}, expected {head!r}")
        return
    said = line[len(head):]
    if not checks:
        if said != "no limits":
            problems.append(f"{line!r}: expected no limits")
        return
    failed = [c for c in checks if not c[4]]
    if not failed:
        if said != "PASS":
            problems.append(f"{line!r}: expected PASS")
        return
    if not said.startswith("FAIL "):
        problems.append(f"{line!r}: expected FAIL")
        return
    parts = said[5:].split(", ")
    if len(parts) != len(failed):
        problems.append(f"{line!r}: expected {len(failed)} failures")
        return
    for part, (figure, value, low, high, _) in zip(parts, failed):
        if value is None:
            expected_limit = f"{low:g} .. {high:g}" if low is not None and high is not None else (
                f">= {low:g}" if low is not None else f"<= {high:g}")
            if part != f"{figure} empty (limit {expected_limit})":
                problems.append(f"{line!r}: {part!r} for an empty {figure}")
            continue
        m = re.fullmatch(rf"{figure} (\S+) ([<>]) (\S+)", part)
        if not m:
            problems.append(f"{line!r}: {part!r}")
            continue
        bound = low if m.group(2) == "<" else high
        check(f"{line!r} value", float(m.group(1)), value)
        check(f"{line!r} bound", float(m.group(3)), bound, 0)
        if (m.group(2) == "<") != (low is not None and value < low):
            problems.append(f"{line!r}: the wrong side")


def main():
    run("--volts", "-o", "w.csv")
    waveforms = nt.blocks("w.csv")
    channels = channels_of("w.csv")
    blocks = [(n + 1, channels[n], nt.figures(t, x, dt)) for n, (t, x, dt) in enumerate(waveforms)]

    # Statistics, as CSV and as JSON Lines.
    expected = expected_statistics(blocks)
    run("--stats", "--volts", "-o", "s.csv")
    with open("s.csv", newline="") as f:
        table = list(csv.reader(f))
    if table[0] != ["channel", "figure", "blocks", "count", "min", "max", "mean", "std", "first", "last",
                    "min_block", "max_block"]:
        problems.append(f"statistics header {table[0]}")
    rows = [{"channel": int(r[0]), "figure": r[1], "blocks": int(r[2]), "count": int(r[3]),
             **{k: cell(v) for k, v in zip(["min", "max", "mean", "std", "first", "last"], r[4:10])},
             "min_block": None if r[10] == "" else int(r[10]), "max_block": None if r[11] == "" else int(r[11])}
            for r in table[1:]]
    check_statistics(rows, expected, "s.csv")
    listed = run("--stats", "--volts", "--format", "json").stdout.decode()
    objects = [json.loads(line) for line in listed.splitlines()]
    check_statistics(objects, expected, "--format json")
    units = {"frequency_hz": "Hz", "period_s": "s", "duty_cycle": None}
    for o in objects:
        if o.get("unit", "missing") != units.get(o["figure"], "V"):
            problems.append(f"--format json channel {o['channel']} {o['figure']}: unit {o.get('unit')!r}")

    # Verdicts: the lines, the status, the reports.
    with open("rig.limits", "w") as f:
        f.write(LIMITS_FILE)
    judged = [(n, c, expected_checks(n, c, f)) for n, c, f in blocks]
    failing = [n for n, _, checks in judged if any(not c[4] for c in checks)]
    status = 6 if failing else 0
    lines = run("--volts", "--limits", "rig.limits", status=status).stdout.decode().splitlines()
    if len(lines) != len(blocks) + 1:
        problems.append(f"{len(lines)} verdict lines for {len(blocks)} blocks")
    for line, (n, c, checks) in zip(lines, judged):
        check_verdict_line(line, n, c, checks)
    passed = sum(1 for _, _, checks in judged if checks and all(c[4] for c in checks))
    unjudged = sum(1 for _, _, checks in judged if not checks)
    summary = f"{len(blocks)} blocks: {passed} passed, {len(failing)} failed" + (
        f", {unjudged} without limits" if unjudged else "")
    if lines[-1:] != [summary]:
        problems.append(f"summary {lines[-1:]!r}, expected {summary!r}")

    # JUnit, read by junitparser: a testcase for each block and limit.
    said = run("--volts", "--limits", "rig.limits", "--report", "junit", "-o", "r.xml", status=status)
    if said.stdout.decode().splitlines()[: len(lines)] != lines:
        problems.append(f"beside the report the verdict lines are {said.stdout!r}")
    cases = [case for suite in JUnitXml.fromfile("r.xml") for case in suite]
    wanted = [(f"block {n} channel {c}", check_) for n, c, checks in judged for check_ in checks]
    if [(case.classname, case.name) for case in cases] != [(k, c[0]) for k, c in wanted]:
        problems.append(f"JUnit cases {[(case.classname, case.name) for case in cases]}")
    for case, (classname, (figure, value, low, high, ok)) in zip(cases, wanted):
        failures = [r for r in case.result if isinstance(r, Failure)]
        if ok != (not failures):
            problems.append(f"JUnit {classname} {figure}: {len(failures)} failures, expected {'none' if ok else 1}")
        elif failures and not failures[0].message.startswith(f"{figure} "):
            problems.append(f"JUnit {classname} {figure}: message {failures[0].message!r}")
        elif failures and value is not None:
            check(f"JUnit {classname} {figure} value", float(failures[0].message.split(" ")[1]), value)

    # JSON Lines, read by Python's json and by jq.
    run("--volts", "--limits", "rig.limits", "--report", "json", "-o", "r.jsonl", status=status)
    with open("r.jsonl") as f:
        objects = [json.loads(line) for line in f]
    if len(objects) != len(blocks):
        problems.append(f"{len(objects)} JSON objects for {len(blocks)} blocks")
    for o, (n, c, f), (_, _, checks) in zip(objects, blocks, judged):
        if (o["block"], o["channel"]) != (n, c):
            problems.append(f"JSON block {o['block']} channel {o['channel']}, expected {n} {c}")
        for figure in nt.FIGURES:
            check(f"JSON block {n} {figure}", o["figures"][figure], f[figure])
        verdict = "none" if not checks else "pass" if all(x[4] for x in checks) else "fail"
        if o["verdict"] != verdict or [x["passed"] for x in o["checks"]] != [x[4] for x in checks]:
            problems.append(f"JSON block {n}: {o['verdict']} {o['checks']}, expected {verdict}")
    jq = subprocess.run(["jq", "-c", 'select(.verdict == "fail") | .block', "r.jsonl"], capture_output=True, text=True)
    if jq.returncode != 0 or [int(v) for v in jq.stdout.split()] != failing:
        problems.append(f"jq finds the failed blocks {jq.stdout.split()} ({jq.stderr.strip()}), expected {failing}")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(blocks)} blocks, {len(failing)} failing, agree with numpy {np.__version__}")
    return 0


sys.exit(main())
