#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""Reads velmorit-plot's tables with numpy and checks them against numpy's
own computation from the waveform table's values.

Usage: numpy_tables.py WAVEFORMS.csv MEASURE.csv HANN.csv RECT.csv FLATTOP.csv

The tables are of the same blocks, in the same unit. Exits 77 when numpy is
missing, 1 on any disagreement (each one said), 0 otherwise.
"""
import csv
import math
import sys

try:
    import numpy as np
except ImportError:
    print("numpy is not installed (Debian's python3-numpy is among the test packages)")
    sys.exit(77)

problems = []


def table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def cell(text):
    return None if text == "" else float(text)


def blocks(path):
    """Each block of the waveform table: its indices, values, interval."""
    header, rows = table(path)
    result = []
    for b in range((len(header) - 1) // 2):
        indices, values, interval = [], [], None
        for row in rows:
            if row[2 + 2 * b] == "":
                continue
            indices.append(int(row[0]))
            values.append(float(row[2 + 2 * b]))
            if int(row[0]) == 1 and row[1 + 2 * b] != "":
                interval = float(row[1 + 2 * b])
        result.append((np.array(indices, dtype=float), np.array(values), interval))
    return result


def rising_crossings(t, x):
    mid = (x.min() + x.max()) / 2
    band = 0.1 * (x.max() - x.min())
    crossings, armed, rise = [], False, None
    for i in range(len(x)):
        if x[i] < mid - band:
            armed = True
        elif armed:
            if x[i - 1] < mid <= x[i]:
                rise = t[i - 1] + (mid - x[i - 1]) / (x[i] - x[i - 1]) * (t[i] - t[i - 1])
            if x[i] > mid + band:
                crossings.append(rise)
                armed = False
    return mid, crossings


def time_above(t, x, mid, first, last):
    a, b, xa, xb = t[:-1], t[1:], x[:-1], x[1:]
    up_a, up_b = xa > mid, xb > mid
    with np.errstate(divide="ignore", invalid="ignore"):
        passing = a + (mid - xa) / (xb - xa) * (b - a)
    start = np.where(~up_a & up_b, passing, a)
    end = np.where(up_a & ~up_b, passing, b)
    start, end = np.maximum(start, first), np.minimum(end, last)
    return float(np.sum(np.where((up_a | up_b) & (end > start), end - start, 0.0)))


def same(what, got, expected, rtol=0.0):
    if got is None or expected is None:
        if got is not None or expected is not None:
            problems.append(f"{what}: {got!r}, expected {expected!r}")
    elif not (got == expected or abs(got - expected) <= rtol * max(1.0, abs(expected))):
        problems.append(f"{what}: {got!r}, expected {expected!r}")


def check_measurements(path, waveforms):
    header, rows = table(path)
    if ",".join(header) != ("block,command,channel,polled_at,samples,interval_s,min,max,peak_to_peak,mean,rms,"
                            "ac_rms,frequency_hz,period_s,duty_cycle"):
        problems.append(f"measurement header {header}")
    for row, (t, x, dt) in zip(rows, waveforms):
        name = f"block {row[0]}"
        same(f"{name} samples", int(row[4]), len(x))
        same(f"{name} interval_s", cell(row[5]), dt)
        f = figures(t, x, dt)
        for column, tolerance in [("min", 0), ("max", 0), ("peak_to_peak", 0), ("mean", 1e-12), ("rms", 1e-12),
                                  ("ac_rms", 1e-12), ("frequency_hz", 1e-9), ("period_s", 1e-9), ("duty_cycle", 1e-9)]:
            same(f"{name} {column}", cell(row[header.index(column)]), f[column], tolerance)


FIGURES = ["min", "max", "peak_to_peak", "mean", "rms", "ac_rms", "frequency_hz", "period_s", "duty_cycle"]


def figures(t, x, dt):
    """A block's figures by their definitions in the README, None where empty."""
    if len(x) == 0:
        return {column: None for column in FIGURES}
    mid, crossings = rising_crossings(t, x)
    period = frequency = duty = None
    if len(crossings) >= 2:
        first, last = crossings[0], crossings[-1]
        duty = time_above(t, x, mid, first, last) / (last - first)
        if dt is not None:
            period = (last - first) * dt / (len(crossings) - 1)
            frequency = 1 / period
    return {"min": float(np.min(x)), "max": float(np.max(x)), "peak_to_peak": float(np.ptp(x)),
            "mean": float(np.mean(x)), "rms": float(np.sqrt(np.mean(x * x))), "ac_rms": float(np.std(x)),
            "frequency_hz": frequency, "period_s": period, "duty_cycle": duty}


def window(name, n):
    if n == 1 or name == "rect":
        return np.ones(n)
    if name == "hann":
        return np.hanning(n + 1)[:-1]
    # SciPy's general_cosine(n + 1, a, sym=True)[:-1].
    a = [0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368]
    fac = np.linspace(-math.pi, math.pi, n + 1)[:-1]
    return sum(coefficient * np.cos(k * fac) for k, coefficient in enumerate(a))


def check_spectrum(path, name, waveforms):
    header, rows = table(path)
    longest = max(len(x) for _, x, _ in waveforms)
    if header[0] != "bin" or len(header) != 1 + 2 * len(waveforms) or len(rows) != longest // 2 + 1:
        problems.append(f"{path}: {len(header)} columns, {len(rows)} rows")
        return
    for b, (_, x, dt) in enumerate(waveforms):
        n = len(x)
        w = window(name, n)
        amplitude = np.abs(np.fft.rfft(x * w)) * 2 / np.sum(w)
        amplitude[0] /= 2
        if n % 2 == 0:
            amplitude[-1] /= 2
        got = np.array([float(row[2 + 2 * b]) for row in rows[: n // 2 + 1]])
        if not np.allclose(got, amplitude, rtol=1e-9, atol=1e-9 * np.max(amplitude)):
            k = int(np.argmax(np.abs(got - amplitude)))
            problems.append(f"{path} block {b + 1} bin {k}: {got[k]!r}, numpy {amplitude[k]!r}")
        for k, row in enumerate(rows):
            expected = None if k > n // 2 or dt is None else k / (n * dt)
            same(f"{path} block {b + 1} bin {k} frequency", cell(row[1 + 2 * b]), expected)
            if k > n // 2 and row[2 + 2 * b] != "":
                problems.append(f"{path} block {b + 1} bin {k} past the block's last: {row[2 + 2 * b]!r}")


def main():
    waveforms_csv, measure_csv, *spectra = sys.argv[1:]
    waveforms = blocks(waveforms_csv)
    check_measurements(measure_csv, waveforms)
    for path, name in zip(spectra, ["hann", "rect", "flattop"]):
        check_spectrum(path, name, waveforms)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(waveforms)} blocks agree with numpy {np.__version__}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
