#!/usr/bin/env python3
"""Captures the classic listing of every file below tests/corpus and tests/data.

    tests/classic/capture.py VORPEX [--compression] > tests/classic/listings[-compression].tsv

One line per file and option set: the file (below tests/), the options, the exit
status and the FNV-1a 64-bit hash of standard output, a NUL octet and standard
error. The committed tables were captured from the listing as it stood before the
long options existed; the classic listing (no long option) must never move, so
they are not to be captured again unless that listing is meant to change.
"""
import os
import subprocess
import sys

OPTION_SETS = ["-u", "-u -i -l -m -p", "-g -u -i"]
SKIP = {"README.md", "MANIFEST.tsv", "LICENSE"}
# Inflated, these list gigabytes, which takes seconds: the compression table
# leaves them to the corpus test, which lists them once.
HUGE_INFLATED = {"src_tests_data_test_large_packet_4g.bzip2.gpg", "src_tests_data_test_partial_length_message.txt.partial-1g"}


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def inputs(tests):
    for top in ("corpus", "data"):
        for root, dirs, files in os.walk(os.path.join(tests, top)):
            dirs.sort()
            for name in sorted(files):
                if name in SKIP or name.startswith(".") or name.endswith((".md", ".txt", ".list", ".listing", ".sh")):
                    continue
                yield os.path.relpath(os.path.join(root, name), tests)


def main():
    vorpex = sys.argv[1]
    compression = "--compression" in sys.argv[2:]
    tests = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for rel in inputs(tests):
        for opts in OPTION_SETS:
            if compression and os.path.basename(rel) in HUGE_INFLATED:
                continue
            with open(os.path.join(tests, rel), "rb") as f:
                r = subprocess.run([vorpex] + opts.split(), stdin=f, capture_output=True,
                                   env={"TZ": "UTC", "PATH": os.environ.get("PATH", "")})
            err = r.stderr.replace(os.path.basename(vorpex).encode() + b": ", b"vorpex: ")
            digest = fnv1a(r.stdout + b"\0" + err)
            print(f"{rel}\t{opts}\t{r.returncode}\t{digest:016x}")


main()
