#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""Reads velmorit-plot's long table with pandas and checks it against its
definition: a row for each sample that arrived, block after block, with
time_s = index * the block's interval as the log's header line gives it,
and the values of the wide table of the same blocks.

Usage: pandas_long.py LOG LONG.csv WIDE.csv

Exits 77 when pandas is missing, 1 on any disagreement (each one said), 0
otherwise, saying how many blocks agree.
"""
import re
import sys

try:
    import pandas as pd
except ImportError:
    print("pandas is not installed (Debian's python3-pandas is among the test packages)")
    sys.exit(77)

problems = []
log, long_path, wide_path = sys.argv[1:4]

# Each block's interval, in the log's order, from its header line.
intervals = []
with open(log, "rb") as f:
    for line in f:
        m = re.match(rb"^# .* dt: +(\S+) ch: ", line)
        if m:
            intervals.append(float(m.group(1)))

columns = ["block", "command", "channel", "polled_at", "index", "time_s", "value"]
table = pd.read_csv(long_path, float_precision="round_trip", keep_default_na=False, na_values={"time_s": [""]})
if list(table.columns) != columns:
    problems.append("columns %s, expected %s" % (list(table.columns), columns))
    print("\n".join(problems))
    sys.exit(1)
wide = pd.read_csv(wide_path, float_precision="round_trip")

blocks = list(dict.fromkeys(table["block"]))
if blocks != sorted(blocks):
    problems.append("blocks out of order: %s" % blocks)
for b, (number, rows) in enumerate(table.groupby("block", sort=False)):
    values = wide.columns[2 + 2 * b]
    present = wide[wide[values].notna()]
    if list(rows["index"]) != list(present["index"]):
        problems.append("block %d: indices differ from the wide table's" % number)
        continue
    if list(rows["value"].astype(float)) != list(present[values].astype(float)):
        problems.append("block %d: values differ from the wide table's" % number)
    name = wide.columns[1 + 2 * b]
    for field in ("command", "polled_at"):
        text = str(rows[field].iloc[0])
        if text and text not in name:
            problems.append("block %d: %s %r not in the wide table's %r" % (number, field, text, name))
    if ("channel %d" % rows["channel"].iloc[0]) not in name:
        problems.append("block %d: channel %d not in %r" % (number, rows["channel"].iloc[0], name))
    interval = intervals[number - 1]
    times = rows["time_s"]
    if interval > 0 and interval != float("inf"):
        expected = [i * interval for i in rows["index"]]
        if list(times) != expected:
            problems.append("block %d: times are not index * %r" % (number, interval))
    elif times.notna().any():
        problems.append("block %d: times without a time axis" % number)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("%d blocks agree" % len(blocks))
