#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""The peer of velmorit-capture in bench_capture: the short pyserial script
a test-rig builder writes for the same job. Sends a waveform command ROUNDS
times on PORT, reads the reply until the line has been quiet for a quarter
of a second (as the program decides a reply is complete), decodes the block
and writes its 4000 "index,value" lines to OUT. With EVERY, a round starts
EVERY seconds after the one before started, as with the program's --every."""

import struct
import sys
import time

import serial


def main():
    port, rounds, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    every = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    line = serial.Serial(port, 300, timeout=3)
    next_round = time.monotonic()
    with open(out, "w") as log:
        for _ in range(rounds):
            if every > 0:
                time.sleep(max(0.0, next_round - time.monotonic()))
                next_round = time.monotonic() + every
            line.timeout = 3
            line.write(b":acq1:mem\n")
            block = line.read(1)
            line.timeout = 0.25
            while True:
                more = line.read(8192)
                if not more:
                    break
                block += more
            if len(block) != 8015:
                sys.exit("short block: %d bytes" % len(block))
            interval = struct.unpack(">f", block[6:10])[0]
            samples = struct.unpack(">4000h", block[14:8014])
            log.write("# %s dt: %r ch: %d\n" % (block[1:6].decode(), interval, block[10]))
            log.write("".join(" %d,%d\n" % pair for pair in enumerate(samples)))
            log.write("\n")


if __name__ == "__main__":
    main()
