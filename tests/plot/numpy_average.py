#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""Checks velmorit-plot --average against numpy, over the simulator's noisy
blocks of channel 1 (--noise 4).

Usage: numpy_average.py BLOCKS.csv AVERAGE.csv VOLTS.csv

BLOCKS.csv is the waveform table of the 64 blocks, AVERAGE.csv the table of
their average in counts, VOLTS.csv in volts (1 V a division). Exits 77 when
numpy is missing, 1 on any disagreement (each one said), 0 otherwise.
"""
import csv
import sys

try:
    import numpy as np
except ImportError:
    print("numpy is not installed (Debian's python3-numpy is among the test packages)")
    sys.exit(77)


def values(path):
    """The value columns of a wide waveform table, one row a block."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return np.array([[float(row[c]) for row in rows[1:]] for c in range(2, len(rows[0]), 2)])


problems = []
blocks = values(sys.argv[1])
average = values(sys.argv[2])[0]
volts = values(sys.argv[3])[0]
if blocks.shape != (64, 4000):
    problems.append(f"the blocks' table holds {blocks.shape}, not 64 blocks of 4000")

# The simulator's README: channel 1's ideal, before noise and rounding.
ideal = 75 * np.sin(2 * np.pi * np.arange(4000) / 800)
single = np.sqrt(np.mean((blocks - ideal) ** 2))
averaged = np.sqrt(np.mean((average - ideal) ** 2))
print(f"residual RMS: {single:.4f} counts in a block, {averaged:.4f} in the average, {single / averaged:.2f} times less")
if not 3.8 < single < 4.2:
    problems.append(f"a block's residual RMS is {single}, not about the noise's 4 counts")
if not single / averaged >= 7.5:
    problems.append(f"64 blocks bring the noise down {single / averaged} times, not 7.5 or more")

# --average's definition: sum / n at each index, in counts; in volts
# (sum / n) / 25 * the volts per division.
expected = blocks.sum(axis=0) / 64
if not np.allclose(average, expected, rtol=0, atol=1e-9):
    problems.append(f"the average is off the blocks' mean by up to {np.max(np.abs(average - expected))}")
if not np.allclose(volts, expected / 25 * 1.0, rtol=0, atol=1e-12):
    problems.append(f"the average in volts is off by up to {np.max(np.abs(volts - expected / 25))}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
