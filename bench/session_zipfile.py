#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
"""The peer of velmorit-plot -o NAME.sr in bench_plot: the short script a
user writes with Python's zipfile for the same job. Reads the waveform
blocks of the log LOG (a header line "# ... dt: ... ch: N ...", then its
" index,value" lines) and writes them to OUT as a sigrok session: "version",
each block's samples as little-endian 32-bit floats, then "metadata",
deflated at zlib's default level."""

import array
import sys
import zipfile


def main():
    log, out = sys.argv[1], sys.argv[2]
    rate = None
    names = []
    with open(log, "rb") as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as session:
        session.writestr("version", "2")
        samples = None
        channel = 0

        def flush():
            names.append("B%d CH%d" % (len(names) + 1, channel))
            values = array.array("f", samples)
            if sys.byteorder != "little":
                values.byteswap()
            session.writestr("analog-1-%d-1" % len(names), values.tobytes())

        for line in source:
            if line.startswith(b"# ") and b" dt: " in line:
                if samples is not None:
                    flush()
                fields = line.split()
                interval = float(fields[fields.index(b"dt:") + 1])
                channel = int(fields[fields.index(b"ch:") + 1])
                rate = rate or round(1 / interval)
                samples = []
            elif samples is not None and line.startswith(b" "):
                samples.append(float(line.split(b",")[1]))
            elif samples is not None:
                flush()
                samples = None
        if samples is not None:
            flush()
        metadata = "[global]\n\n[device 1]\nsamplerate=%d\ntotal analog=%d\n" % (rate, len(names))
        metadata += "".join("analog%d=%s\n" % (i + 1, name) for i, name in enumerate(names))
        session.writestr("metadata", metadata)


if __name__ == "__main__":
    main()
