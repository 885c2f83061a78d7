#!/usr/bin/python3
"""Writes a drawn-line file from the layout tables alone, as a reference for the C++ writer.

usage: line_file_model.py OUT KEY TYPE D T V P D T V P [TYPE D T V P D T V P ...]
One group: the key in 40 bytes ending with a zero byte (at most 39 bytes of text), an int32
count, then per line an int32 type, 4 undefined bytes (zeros), and the start and end points
(uint32 date, uint32 time, float64 value, float64 position), all little-endian.
"""
import struct
import sys


def main(argv):
    out, key, rest = argv[1], argv[2].encode("latin-1"), argv[3:]
    if len(rest) % 9:
        raise SystemExit("each line takes a type and two points of four numbers")
    lines = [rest[i:i + 9] for i in range(0, len(rest), 9)]
    data = key[:39].ljust(40, b"\0") + struct.pack("<i", len(lines))
    for line in lines:
        kind = int(line[0])
        start = (int(line[1]), int(line[2]), float(line[3]), float(line[4]))
        end = (int(line[5]), int(line[6]), float(line[7]), float(line[8]))
        data += struct.pack("<i4x", kind) + struct.pack("<IIdd", *start) + struct.pack("<IIdd", *end)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
