#!/usr/bin/env python3
"""The field boundaries of `vorpex --hex` against those of `sq packet dump --hex`.

Usage:
    hex_vs_sq.py VORPEX [-v] [NAME...]    (names of tests/data/sq-hex/fixtures.tsv; all by default)

For each fixture, runs `VORPEX --hex` on its input and reads the blocks of rows, one
under each line (a marked gap counts its octets), each in the stream it belongs to:
the input's, or the decompressed stream of a compressed data packet. Reads sq's
committed output with tests/sq_hex_fields.py. Every field that sq names (with at least
one octet) is compared: it agrees when vorpex has a block of exactly its octets. A
field that does not agree must be named in tests/data/sq-hex/differences.tsv, a table
of the differences by design, each with its reason and one of two shapes that is
checked:

    merged  vorpex shows the field's octets in a larger block (one field where sq has
            two or more);
    split   vorpex has a boundary at the field's start and at its end, with blocks
            in between (several fields where sq has one).

Prints one line per fixture and the totals (fields compared, agreeing, differing by
design, by entry of the table); exits 1 if a field differs otherwise, or an entry of
the table is never used. With -v, each field that differs.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import sq_hex_fields  # noqa: E402

ROW = re.compile(r'^  ([0-9a-f]{8,16})  ')
GAP = re.compile(r'^  \.\.\.       \((\d+) octets not (?:shown|kept)\)$')
INNER = '(the packets inside: offsets count the decompressed octets'
OUTER = ' octets of compressed data, in the offsets of its packet\'s stream)'
HEADER = re.compile(r'^(Old|New): [^\t]')


def row_octets(line):
    """(offset of the first octet, count) of one row."""
    base = int(ROW.match(line).group(1), 16)
    width = len(ROW.match(line).group(1))
    cols = [c for c in range(16) if line[width + 4 + 3 * c + (1 if c >= 8 else 0):][:2].strip()]
    return base + cols[0], len(cols)


def vorpex_blocks(vorpex, source):
    """{stream path: set of (start, end)} of the blocks of rows of `vorpex --hex`.
    The input's stream is (); a compressed packet's stream is its parent's path and
    the packet's offset there."""
    out = subprocess.run([vorpex, '--hex', source], capture_output=True, check=False).stdout.decode('latin-1')
    blocks = {(): set()}
    path = ()
    packet_start = {}            # path: offset of the last packet header's first row
    stack = []
    block = None                 # [start, end] of the block being read
    header_next = False

    def end_block():
        nonlocal block
        if block is not None:
            blocks.setdefault(path, set()).add(tuple(block))
        block = None

    for line in out.split('\n'):
        if ROW.match(line):
            start, n = row_octets(line)
            if block is None:
                block = [start, start]
                if header_next:
                    packet_start[path] = start
                    header_next = False
            block[1] = start + n
            continue
        gap = GAP.match(line)
        if gap and block is not None:
            block[1] += int(gap.group(1))
            continue
        end_block()
        if INNER in line:
            stack.append(path)
            path = path + (packet_start[path],)
        elif OUTER in line:
            path = stack.pop()
        elif HEADER.match(line):
            header_next = True
    end_block()
    return blocks


def sq_fields(name, source):
    """(path, packet name, field name, start, end) of each field that sq names."""
    text = open(os.path.join(HERE, 'data', 'sq-hex', name + '.txt'), encoding='utf-8').read()
    packets = sq_hex_fields.parse(text)
    data = sq_hex_fields.dearmor(open(os.path.join(ROOT, source), 'rb').read())
    sq_hex_fields.place(packets, data)
    out = []

    def visit(ps, path):
        for p in ps:
            for f in p.fields:
                if f.name is not None and f.length > 0 and f.offset is not None:
                    out.append((path, p.name, f.name, f.offset, f.offset + f.length))
            if p.children:
                visit(p.children, path + (p.offset,))

    visit(packets, ())
    return out


def load_differences():
    rows = []
    with open(os.path.join(HERE, 'data', 'sq-hex', 'differences.tsv'), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            packet, field, shape, reason = line.split('\t')
            if packet == 'packet':
                continue  # the heading
            rows.append({'packet': re.compile(packet), 'field': re.compile(field), 'shape': shape,
                         'reason': reason, 'used': 0, 'key': f'{packet} / {field}'})
    return rows


def shape_holds(shape, start, end, blocks):
    if shape == 'merged':
        return any(s <= start and end <= e and (s, e) != (start, end) for s, e in blocks)
    if shape == 'split':
        return any(s == start for s, _ in blocks) and any(e == end for _, e in blocks)
    raise ValueError(f'unknown shape {shape}')


def lists_compressed(vorpex):
    """Whether the build lists the packets inside compressed data (its JSON start
    record names its features)."""
    out = subprocess.run([vorpex, '--json', os.devnull], capture_output=True, check=False).stdout
    start = json.loads(out.split(b'\n', 1)[0])
    return 'compression' in start.get('features', [])


def main(argv):
    verbose = '-v' in argv
    argv = [a for a in argv if a != '-v']
    vorpex, names = argv[0], argv[1:]
    fixtures = [line.rstrip('\n').split('\t') for line in open(os.path.join(HERE, 'data', 'sq-hex', 'fixtures.tsv'),
                                                                  encoding='utf-8')][1:]
    differences = load_differences()
    compressed_listed = lists_compressed(vorpex)
    total = agree = by_design = bad = 0
    for name, source, _ in fixtures:
        if names and name not in names:
            continue
        fields = sq_fields(name, source)
        if not compressed_listed and any(path for path, *_ in fields):
            print(f'{name}\tskipped: this build does not list inside compressed data')
            continue
        blocks = vorpex_blocks(vorpex, os.path.join(ROOT, source))
        n_agree = n_design = n_bad = 0
        for path, packet, field, start, end in fields:
            total += 1
            if (start, end) in blocks.get(path, set()):
                n_agree += 1
                continue
            for d in differences:
                if d['packet'].fullmatch(packet) and d['field'].fullmatch(field) and \
                        shape_holds(d['shape'], start, end, blocks.get(path, set())):
                    d['used'] += 1
                    n_design += 1
                    break
            else:
                n_bad += 1
                if verbose or n_bad <= 5:
                    print(f'  {name}: {packet} / {field} [{start}, {end}) in stream {path}: no such block in vorpex')
        agree += n_agree
        by_design += n_design
        bad += n_bad
        print(f'{name}\t{n_agree + n_design + n_bad} fields\t{n_agree} agree\t{n_design} differ by design'
              f'\t{n_bad} differ otherwise')
    print(f'total: {total} fields that sq names, {agree} agree, {by_design} differ by design, {bad} differ otherwise')
    for d in differences:
        print(f'  by design, {d["used"]}: {d["key"]} ({d["shape"]}): {d["reason"]}')
    unused = [d['key'] for d in differences if d['used'] == 0]
    if unused and not names and compressed_listed:
        print('entries of differences.tsv never used: ' + ', '.join(unused))
        return 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
