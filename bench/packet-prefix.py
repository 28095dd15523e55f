#!/usr/bin/env python3
"""The first N packets of a stream of definite-length packets, to a file.

    bench/packet-prefix.py IN N OUT

A prefix that ends at a packet boundary, so that a listing of it ends
normally: the workload slices that callgrind runs on. Reads at most the first
64 MiB of IN.
"""
import sys

from packets import header


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    src, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(src, "rb") as f:
        d = f.read(64 << 20)
    i = 0
    for _ in range(n):
        _, body, ln = header(d, i)
        i = body + ln
    if i > len(d):
        sys.exit("fewer packets than asked for")
    with open(out, "wb") as f:
        f.write(d[:i])


if __name__ == "__main__":
    main()
