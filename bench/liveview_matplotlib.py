#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""The peer of velmorit-plot --show in bench_liveview: the matplotlib script
a user writes instead of the live view. Reads a Velmorit log from standard
input as it streams and, for each waveform block, redraws both channels in
a TkAgg window of 1000 x 640 pixels. Once the window is up it prints
"ready CPU", and after each block's frame "N CPU": the blocks drawn so far
and the CPU seconds the process has used (user and system)."""

import sys
import time

import matplotlib

matplotlib.use("TkAgg")
import matplotlib.pyplot as plt  # noqa: E402


def header_of(line):
    """The interval and channel of "# 48008 dt: <23 characters> ch: 1 8015 -24 301"."""
    interval = float(line[line.index(b"dt:") + 3:line.index(b" ch:")])
    channel = int(line[line.index(b"ch:") + 3:].split()[0])
    return interval, channel


def main():
    figure, axes = plt.subplots(figsize=(10, 6.4), dpi=100)
    curves = {1: axes.plot([], [], color="gold", linewidth=1)[0],
              2: axes.plot([], [], color="deepskyblue", linewidth=1)[0]}
    axes.set_xlabel("time (s)")
    axes.set_ylabel("counts")
    axes.grid(True)
    plt.show(block=False)
    figure.canvas.draw()
    figure.canvas.flush_events()
    print("ready", time.process_time(), flush=True)

    drawn = 0
    channel = None
    times, values = [], []
    for raw in sys.stdin.buffer:
        line = raw.rstrip(b"\r\n")
        if line.startswith(b"#") and b"dt:" in line:
            interval, channel = header_of(line)
            times, values = [], []
            continue
        if channel is None or not line.startswith(b" ") or b"," not in line:
            continue
        index, value = line[1:].split(b",")
        times.append(int(index) * interval)
        values.append(int(value))
        if int(index) < 3999:
            continue
        curves.setdefault(channel, axes.plot([], [], linewidth=1)[0]).set_data(times, values)
        axes.relim()
        axes.autoscale_view()
        figure.canvas.draw()
        figure.canvas.flush_events()
        drawn += 1
        channel = None
        print(drawn, time.process_time(), flush=True)


if __name__ == "__main__":
    main()
