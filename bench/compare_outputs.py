#!/usr/bin/env python3
"""Runs two vorpex binaries on the same inputs under the same options and
reports every run whose standard output, standard error or exit status
differ.

    compare_outputs.py [--jobs N] [--options 'SET;SET;...'] [--generated N]
                       [--seed S] [--show N] BASE NEW INPUT_DIR...

Every file below each INPUT_DIR is an input, read from the file operand.
--generated adds N inputs made from those files by a seeded generator
(flipped, cut, spliced and repeated octets, forged lengths, random packet
streams), written to a temporary directory, so that the error paths are
compared as well as the happy ones. An option set is a blank-separated
argument list; "" is the plain classic listing.

Exit status: 0 when every run agrees, 1 when any differs, 2 on bad usage.
"""

import argparse
import concurrent.futures
import difflib
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import threading

DEFAULT_OPTIONS = ["", "-i -l -m -p", "-g", "-u", "--modern", "--json", "--json -i -l -m -p"]


def corpus_files(dirs):
    files = []
    for top in dirs:
        for root, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(root, name)
                if os.path.isfile(path):
                    files.append(path)
    return sorted(files)


def new_format_header(tag, length):
    head = bytes([0xC0 | tag])
    if length < 192:
        return head + bytes([length])
    if length < 8384:
        length -= 192
        return head + bytes([(length >> 8) + 192, length & 0xFF])
    return head + b"\xff" + length.to_bytes(4, "big")


def random_packets(rng):
    """A stream of packets of plausible tags with random bodies, some of
    them starting as the decoders expect (a version octet they know)."""
    out = bytearray()
    for _ in range(rng.randint(1, 6)):
        tag = rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 60, 63, rng.randint(0, 63)])
        body = bytearray(rng.randbytes(rng.choice([0, 1, 2, 5, 12, 40, 200, 600])))
        if body and rng.random() < 0.7:
            body[0] = rng.choice([2, 3, 4, 5, 6])
        if rng.random() < 0.2:
            length = rng.choice([len(body) + 1, max(len(body) - 1, 0), 0, 191, 192, 8383, 8384, 0xFFFFFFFF, 0x80000000])
            out += new_format_header(tag, length) + body
        elif rng.random() < 0.5:
            out += new_format_header(tag, len(body)) + body
        else:
            # The old format, with the smallest length type that holds it.
            n = len(body)
            kind = 0 if n < 256 else 1 if n < 65536 else 2
            out += bytes([0x80 | (tag & 15) << 2 | kind]) + n.to_bytes([1, 2, 4][kind], "big") + body
    return bytes(out)


def mutate(rng, data, others):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        what = rng.randrange(7)
        if not data:
            data += rng.randbytes(rng.randint(1, 16))
        pos = rng.randrange(len(data))
        if what == 0:  # flip one octet
            data[pos] = rng.randrange(256)
        elif what == 1:  # cut the input
            del data[pos:]
        elif what == 2:  # insert random octets
            data[pos:pos] = rng.randbytes(rng.randint(1, 8))
        elif what == 3:  # an edge value for a length or count
            data[pos] = rng.choice([0x00, 0x01, 0x7F, 0x80, 0xBF, 0xC0, 0xDF, 0xE0, 0xFE, 0xFF])
        elif what == 4:  # splice in a piece of another input
            other = rng.choice(others)
            if other:
                start = rng.randrange(len(other))
                data[pos:pos] = other[start : start + rng.randint(1, 300)]
        elif what == 5:  # repeat a run
            run = data[pos : pos + rng.randint(1, 64)]
            data[pos:pos] = run * rng.randint(1, 5)
        else:  # delete a run
            del data[pos : pos + rng.randint(1, 32)]
    return bytes(data)


def generate(count, seed, sources, directory):
    rng = random.Random(seed)
    blobs = []
    for path in sources:
        with open(path, "rb") as f:
            blobs.append(f.read(1 << 20))
    paths = []
    for i in range(count):
        if blobs and rng.random() < 0.8:
            data = mutate(rng, rng.choice(blobs), blobs)
        else:
            data = random_packets(rng)
        path = os.path.join(directory, "gen-%05d" % i)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


# What a run writes is hashed as it arrives through a pipe, so that a listing
# of gigabytes (a 4 GiB packet under -l) costs neither memory nor disk; only
# the first DIFF_OCTETS of each stream are kept, for the diff of one that
# differs.
DIFF_OCTETS = 1 << 20


class StreamDigest:
    """The SHA-256 of everything read from `pipe`, and its first octets."""

    def __init__(self, pipe):
        self.hash = hashlib.sha256()
        self.head = bytearray()
        for chunk in iter(lambda: pipe.read(1 << 16), b""):
            self.hash.update(chunk)
            if len(self.head) < DIFF_OCTETS:
                self.head += chunk[: DIFF_OCTETS - len(self.head)]

    def digest(self):
        return self.hash.hexdigest()


def run_one(binary, options, path):
    """(status, stdout's StreamDigest, stderr's StreamDigest) of one run."""
    env = dict(os.environ, TZ=os.environ.get("TZ", "America/New_York"), LC_ALL="C")
    p = subprocess.Popen([binary, *options.split(), path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
    errs = {}
    reader = threading.Thread(target=lambda: errs.setdefault("d", StreamDigest(p.stderr)))
    reader.start()
    timer = threading.Timer(300, p.kill)
    timer.start()
    out = StreamDigest(p.stdout)
    reader.join()
    status = p.wait()
    killed = not timer.is_alive()
    timer.cancel()
    return ("timeout" if killed else status), out, errs["d"]


def compare(job):
    base, new, options, path = job
    a_status, a_out, a_err = run_one(base, options, path)
    b_status, b_out, b_err = run_one(new, options, path)
    same_out = a_out.digest() == b_out.digest()
    same_err = a_err.digest() == b_err.digest()
    if a_status == b_status and same_out and same_err:
        return job, None
    return job, (a_status, b_status, None if same_out else (bytes(a_out.head), bytes(b_out.head)),
                 None if same_err else (bytes(a_err.head), bytes(b_err.head)))


def show_diff(name, a, b, limit=12):
    la = a.decode("utf-8", "replace").splitlines()
    lb = b.decode("utf-8", "replace").splitlines()
    lines = list(difflib.unified_diff(la, lb, "base " + name, "new " + name, lineterm="", n=1))
    for line in lines[:limit]:
        print("    " + line)
    if len(lines) > limit:
        print("    ... %d more diff lines" % (len(lines) - limit))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("base")
    ap.add_argument("new")
    ap.add_argument("inputs", nargs="+")
    ap.add_argument("--options", help="option sets separated by ';' (default: %s)" % ";".join(DEFAULT_OPTIONS))
    ap.add_argument("--generated", type=int, default=0)
    ap.add_argument("--seed", type=int, default=4880)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--show", type=int, default=10, help="differences shown in full")
    args = ap.parse_args()
    option_sets = args.options.split(";") if args.options is not None else DEFAULT_OPTIONS

    files = corpus_files(args.inputs)
    with tempfile.TemporaryDirectory(prefix="vorpex-compare-") as tmp:
        inputs = files + generate(args.generated, args.seed, files, tmp)
        jobs = [(args.base, args.new, o, p) for o in option_sets for p in inputs]
        differing = {o: 0 for o in option_sets}
        shown = 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for (_, _, options, path), difference in pool.map(compare, jobs, chunksize=16):
                if difference is None:
                    continue
                differing[options] += 1
                if shown < args.show:
                    shown += 1
                    a_status, b_status, outs, errs = difference
                    print("differs: vorpex %s %s" % (options, path))
                    if a_status != b_status:
                        print("    status %s -> %s" % (a_status, b_status))
                    if outs:
                        show_diff("stdout", *outs)
                    if errs:
                        show_diff("stderr", *errs)
        print("%d inputs (%d files, %d generated, seed %d), %d runs of each binary" %
              (len(inputs), len(files), args.generated, args.seed, len(jobs)))
        for options in option_sets:
            print("  %-22s %d differing" % ('"%s"' % options, differing[options]))
        return 1 if any(differing.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
