#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""numpy's peer of bench_analysis: the same figures and the same Hann
spectrum of each block, in numpy's own way (vectorised), timed per block.

Usage: analysis_numpy.py BLOCKS.bin SCALES.bin INTERVAL
BLOCKS.bin holds blocks of 4000 native 16-bit samples, SCALES.bin each
block's volts per division as a native double. Prints
"measure_us N" and "fft_us N", the median over rounds of the time a block
takes; says on standard error which BLAS numpy runs, where threadpoolctl can
tell.
"""
import sys
import time

import numpy as np

ROUNDS = 50


def measure(counts, scale, dt):
    x = counts / 25.0 * scale
    low, high = x.min(), x.max()
    mean = x.mean()
    rms = np.sqrt(np.mean(x * x))
    ac_rms = x.std()
    mid = (low + high) / 2
    band = 0.1 * (high - low)
    # The hysteresis: a crossing where the signal, last seen below the band,
    # is first above it.
    state = np.zeros(len(x), np.int8)
    state[x < mid - band] = 1
    state[x > mid + band] = 2
    seen = np.flatnonzero(state)
    kinds = state[seen]
    fire = seen[1:][(kinds[1:] == 2) & (kinds[:-1] == 1)]
    rises = np.flatnonzero((x[:-1] < mid) & (x[1:] >= mid)) + 1
    r = rises[np.searchsorted(rises, fire, side="right") - 1]
    t = r - 1 + (mid - x[r - 1]) / (x[r] - x[r - 1])
    if len(t) < 2:
        return low, high, mean, rms, ac_rms, None, None
    first, last = t[0], t[-1]
    a = np.arange(len(x) - 1, dtype=float)
    xa, xb = x[:-1], x[1:]
    up_a, up_b = xa > mid, xb > mid
    with np.errstate(divide="ignore", invalid="ignore"):
        passing = a + (mid - xa) / (xb - xa)
    start = np.maximum(np.where(~up_a & up_b, passing, a), first)
    end = np.minimum(np.where(up_a & ~up_b, passing, a + 1), last)
    above = np.sum(np.where((up_a | up_b) & (end > start), end - start, 0.0))
    period = (last - first) * dt / (len(t) - 1)
    return low, high, mean, rms, ac_rms, 1 / period, above / (last - first)


def spectrum(counts, scale, window):
    x = counts / 25.0 * scale
    amplitude = np.abs(np.fft.rfft(x * window)) * 2 / np.sum(window)
    amplitude[0] /= 2
    amplitude[-1] /= 2
    return amplitude


def per_block(work, blocks):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for block, scale in blocks:
            work(block, scale)
        times.append((time.perf_counter() - start) / len(blocks) * 1e6)
    return float(np.median(times))


def main():
    scales = np.fromfile(sys.argv[2], dtype=np.float64)
    samples = np.fromfile(sys.argv[1], dtype=np.int16).astype(float).reshape(len(scales), -1)
    dt = float(sys.argv[3])
    blocks = list(zip(samples, scales))
    window = np.hanning(samples.shape[1] + 1)[:-1]
    try:
        from threadpoolctl import threadpool_info

        pools = threadpool_info()
        for pool in pools:
            print(f"numpy {np.__version__}: {pool.get('internal_api')} {pool.get('version')} "
                  f"{pool.get('architecture')}, {pool.get('num_threads')} threads", file=sys.stderr)
        if not pools:
            print(f"numpy {np.__version__}: no threaded BLAS loaded (the reference BLAS, or none)", file=sys.stderr)
    except ImportError:
        print(f"numpy {np.__version__} (threadpoolctl missing: its BLAS not known)", file=sys.stderr)
    print(f"measure_us {per_block(lambda b, s: measure(b, s, dt), blocks)}")
    print(f"fft_us {per_block(lambda b, s: spectrum(b, s, window), blocks)}")


main()
