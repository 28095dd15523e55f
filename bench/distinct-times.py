#!/usr/bin/env python3
"""Rewrites every key and signature creation time of an OpenPGP keyring to a
distinct value, leaving every length as it was.

    bench/distinct-times.py IN OUT

Walks the top-level packets (old and new format headers with definite
lengths, RFC 4880 section 4.2). Key packets (tags 5, 6, 7, 14) have their
creation time at body octets 1 to 4; version 3 signatures at octets 3 to 6;
version 4 signatures carry theirs in signature creation time subpackets
(type 2, RFC 4880 section 5.2.3.4), in both subpacket areas and inside
embedded signatures (type 32). Expirations are counted from the creation
time and are left alone. The signatures no longer verify.

The n-th time found (in file order) becomes BASE + (n * STEP) mod SPAN:
SPAN is 25 years from 1999-01-01 00:00:00 UTC, and STEP, coprime with SPAN
and near SPAN divided by the golden ratio, spreads consecutive times over the
whole span, so times next to one another in the listing fall in different
seasons and years, as on a keyring that has grown over the years. Values
are distinct as long as there are fewer times than SPAN seconds.
"""
import math
import sys

from packets import header

BASE = 915148800                   # 1999-01-01 00:00:00 UTC
SPAN = 9131 * 86400                # to 2024-01-01 00:00:00 UTC
STEP = int(SPAN / ((1 + 5 ** 0.5) / 2)) | 1
while math.gcd(STEP, SPAN) != 1:
    STEP += 2

KEY_TAGS = (5, 6, 7, 14)
SIGNATURE_TAG = 2
SUB_CREATION_TIME = 2
SUB_EMBEDDED_SIGNATURE = 32


class Rewriter:
    def __init__(self, data):
        self.d = data
        self.n = 0

    def put_time(self, at):
        t = BASE + (self.n * STEP) % SPAN
        self.n += 1
        self.d[at:at + 4] = t.to_bytes(4, "big")

    def subpackets(self, at, end):
        d = self.d
        while at < end:
            o = d[at]
            if o < 192:
                ln, at = o, at + 1
            elif o < 255:
                ln, at = ((o - 192) << 8) + d[at + 1] + 192, at + 2
            else:
                ln, at = int.from_bytes(d[at + 1:at + 5], "big"), at + 5
            if ln == 0 or at + ln > end:
                return
            kind = d[at] & 0x7F
            if kind == SUB_CREATION_TIME and ln == 5:
                self.put_time(at + 1)
            elif kind == SUB_EMBEDDED_SIGNATURE:
                self.signature(at + 1, at + ln)
            at += ln

    def signature(self, at, end):
        d = self.d
        if end - at < 1:
            return
        version = d[at]
        if version in (2, 3) and end - at >= 7:
            self.put_time(at + 3)
        elif version == 4 and end - at >= 6:
            hashed = int.from_bytes(d[at + 4:at + 6], "big")
            p = at + 6
            self.subpackets(p, min(p + hashed, end))
            p += hashed
            if p + 2 <= end:
                unhashed = int.from_bytes(d[p:p + 2], "big")
                self.subpackets(p + 2, min(p + 2 + unhashed, end))

    def walk(self):
        d = self.d
        i = 0
        while i < len(d):
            tag, i, ln = header(d, i)
            if tag in KEY_TAGS and ln >= 5:
                self.put_time(i + 1)
            elif tag == SIGNATURE_TAG:
                self.signature(i, i + ln)
            i += ln


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: distinct-times.py IN OUT")
    with open(sys.argv[1], "rb") as f:
        data = bytearray(f.read())
    r = Rewriter(data)
    r.walk()
    if r.n >= SPAN:
        sys.exit(f"{r.n} times: more than the {SPAN} distinct values")
    with open(sys.argv[2], "wb") as f:
        f.write(data)
    print(f"{r.n} creation times rewritten", file=sys.stderr)


if __name__ == "__main__":
    main()
