#!/usr/bin/env python3
"""Every octet of every packet in the JSON listing belongs to one range.

For each file given (and every file under each directory given), the JSON
listing with no option and with -i -m -p (-l shows literal data, which
some of the files hold gigabytes of, in the same range): in each packet
record that was
not cut short (it has a "length"; a compressed packet whose body runs to the
end has none), the ranges of
  - the header,
  - every field at any depth (fields nest in fields, subpackets and embedded
    packets), its "offset" and "length" (computed fields have none),
  - the header of every subpacket area, subpacket and embedded packet, and
    the octets a scope leaves after its fields ("trailing"),
  - every chunk after the first of a partial body: its header and its octets
cover the packet's octets, from its offset to its offset plus its length,
with no gap and no overlap. No object of a record has a key twice.

Usage: json_partition.py VORPEX PATH...
"""

import json
import os
import subprocess
import sys

VORPEX, PATHS = sys.argv[1], sys.argv[2:]


class Duplicate(Exception):
    pass


def unique_keys(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise Duplicate(key)
        seen[key] = value
    return seen


def container(node, out, path):
    """A subpacket area, a subpacket or an embedded packet."""
    if "header" in node:
        out.append((node["header"]["offset"], node["header"]["length"], path + ".header"))
    for i, sp in enumerate(node.get("subpackets", [])):
        container(sp, out, "%s.subpackets[%d]" % (path, i))
    fields(node.get("fields", {}), out, path)
    if "trailing" in node:
        out.append((node["trailing"]["offset"], node["trailing"]["length"], path + ".trailing"))


def fields(obj, out, path):
    for key, value in obj.items():
        for i, item in enumerate(value if isinstance(value, list) else [value]):
            where = "%s.%s[%d]" % (path, key, i) if isinstance(value, list) else path + "." + key
            if "subpackets" in item or "tag" in item:
                container(item, out, where)
                continue
            if "offset" in item:
                # A field cut short by the end of its body or subpacket (a
                # warning says so) has no length: it ends where the next
                # range starts.
                out.append((item["offset"], item.get("length"), where))
            fields(item.get("fields", {}), out, where)


def check(record, warned):
    """The first fault of the record's ranges, or None; `warned`: the record
    holds a warning, in it or in one of its subpackets."""
    out = [(record["header"]["offset"], record["header"]["length"], "header")]
    fields(record["fields"], out, "fields")
    for i, chunk in enumerate(record.get("chunks", [])[1:], 1):
        out.append((chunk["header"]["offset"], chunk["header"]["length"], "chunks[%d].header" % i))
        out.append((chunk["offset"], chunk["length"], "chunks[%d]" % i))
    at, end = record["offset"], record["offset"] + record["length"]
    for offset, length, where in sorted((r for r in out if r[1] is None or r[1] > 0), key=lambda r: (r[0], r[1] is not None)):
        if offset != at:
            return "%s at %d: %s from %d" % ("gap" if offset > at else "overlap", at, where, offset)
        if length is None:
            if not warned:
                return "%s has no length, and the packet no warning" % where
            continue
        at = offset + length
    return None if at == end else "ranges end at %d, the packet at %d" % (at, end)


def files():
    for p in PATHS:
        if os.path.isdir(p):
            for root, _, names in sorted(os.walk(p)):
                for n in sorted(names):
                    yield os.path.join(root, n)
        else:
            yield p


failures = 0
records = 0
for path in files():
    # The fixtures' own notes are not inputs.
    if path.endswith((".md", ".tsv", ".sh", ".txt")) or "LICENSE" in os.path.basename(path):
        continue
    for options in ([], ["-i", "-m", "-p"]):
        run = subprocess.Popen([VORPEX, "--json"] + options + [path], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        for number, line in enumerate(run.stdout, 1):
            try:
                record = json.loads(line, object_pairs_hook=unique_keys)
            except Duplicate as e:
                failures += 1
                print("%s %s line %d: key %s twice" % (path, " ".join(options), number, e))
                continue
            if record.get("record") != "packet" or record.get("length") is None:
                continue
            records += 1
            fault = check(record, b'"warnings"' in line)
            if fault:
                failures += 1
                print("%s %s line %d (tag %d at %d): %s" % (path, " ".join(options), number, record["tag"],
                                                            record["offset"], fault))
        run.wait()
print("%d packet records, %d faults" % (records, failures))
sys.exit(1 if failures else 0)
