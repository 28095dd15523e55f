#!/usr/bin/env python3
"""Field boundaries from the output of Sequoia's `sq packet dump --hex` (sq 0.27).

Usage:
    sq_hex_fields.py SQ_OUTPUT [--source FILE]
    sq_hex_fields.py --check DIR        (the test: every DIR/*.txt named in DIR/fixtures.tsv)

Prints one tab-separated row per packet, per packet header and per field:

    packet  depth  tag  packet_name  field  offset  length

`packet` is the index of the packet, dotted for packets inside a compressed data packet
("2" is the third top-level packet, "2.0" the first packet inside it). `tag` comes from
the packet's first octet. `field` is the name sq gives, or one of three names in
parentheses that sq never uses: `(packet)` for the whole packet, `(header)` for its
header (the CTB and the length octets that sq shows), `(data)` for a run of octets that
sq shows without a name (encrypted data, literal content, the body of a packet that it
cannot parse, a compressed body). Offsets of top-level packets count octets of the
dearmored input; offsets of packets inside a compressed data packet count octets of
the decompressed body of that packet. An offset that cannot be known from sq's output
alone (after a packet with partial body lengths, see below) prints as `-`; give
`--source` with the input file (armored or not) to have all offsets, and to have every
octet that sq shows compared with the input.

As a module: `parse(text)` returns a list of `Packet`; `place(packets, data)` fixes their
offsets against the dearmored input and checks the octets; `dearmor(raw)` decodes an
armored file; `check(packets, data)` runs the sanity checks and returns a list of
complaints.

The format parsed
-----------------

sq writes each packet as a block:

1. A header line: `PREFIX NAME, old CTB|new CTB, H header bytes + BODY`, where BODY is
   `N bytes`, `indeterminate length` or `partial length, N bytes in first chunk`.
   PREFIX is empty at the top level; a packet inside a compressed data packet has
   `├── ` or `└── ` after one `│   ` or `    ` per enclosing level.
2. Description lines: the human-readable listing (`Version: 4`, subpackets, an
   embedded signature, `Tag: ...` and `Error: ...` for a packet that sq does not
   understand), under the tree prefix; they may include blank lines. They are ignored,
   except `Tag:`, kept as the name of an unknown packet.
3. The hex lines, then one line that is blank but for the tree prefix.

A hex line is `PREFIX OFFSET  HEX  ANNOTATION`: PREFIX is made of `│` and blanks (its
width differs from packet to packet and is not checked), OFFSET is eight hexadecimal
digits counting octets from the packet's CTB (each packet restarts at 0), HEX is 49
columns for 16 octets as in `hexdump -C` (octet i at column 3*i, plus one after the
eighth octet), a line holding only the octets from OFFSET to the end of its 16-octet
row. ANNOTATION starts two columns after HEX and is one of:

* a field name: the line starts a field, which runs on over the following lines that
  have no annotation (sq draws no other mark for a multi-row field);
* nothing: the line continues the field or the run above it;
* the octets as characters (0x20 to 0x7f as themselves, other octets as `.`), at the
  column of each octet as in `hexdump -C`, with blanks after: octets that sq does not
  name. A run of such lines is one `(data)` run.

A line with an offset and a name but no octets is a field of length zero (sq's `esk`
of an SKESK without an encrypted session key). Blanks at the end of an annotation are
ignored. A field name must be made of letters, digits, `_`, `-` and blanks; anything else is
an error, as is any line that fits none of the above.

What sq does that matters here: after a compressed data packet, sq shows the packets of
its decompressed body as its children, with their own offsets from 0. For a packet
with partial body lengths, sq shows the octets of the header, the first length octet
and the body, and leaves out the length octets of the later chunks: its offsets past
the first chunk are offsets in the joined body, and the packet's length in the input is
more than the octets shown. `place` finds those length octets in the input and maps
each offset past them; a length is always the count of octets sq shows, so a `(data)`
run across later length octets spans that many more octets of the input. For an
indeterminate length sq says "2 header bytes" where the header is the CTB alone; the
`(header)` row gives the octets of the CTB and `length` fields. sq 0.27
does not know version 6 keys, signatures and one-pass signatures, the v6 PKESK, the v6
SKESK or SEIPD v2: it shows them as "Unknown or Unsupported Packet" with the CTB,
length and version named and the rest as `(data)`.
"""

import base64
import bz2
import re
import sys
import zlib
from pathlib import Path

HEADER_RE = re.compile(
    r'^(?P<prefix>(?:[│ ]   )*(?:[├└]── )?)(?P<name>[A-Z][A-Za-z .-]*[A-Za-z]), '
    r'(?P<fmt>old|new) CTB, (?P<hlen>\d+) header bytes \+ '
    r'(?:(?P<blen>\d+) bytes|(?P<indet>indeterminate length)|'
    r'partial length, (?P<first>\d+) bytes in first chunk)$')
HEX_RE = re.compile(r'^(?P<prefix>[│ ]*?)(?P<off>[0-9a-f]{8})  (?P<rest>.*)$')
NAME_RE = re.compile(r'^[A-Za-z0-9_][A-Za-z0-9_ -]*$')
HEX_WIDTH = 49
NOTE_COL = HEX_WIDTH + 2


class ParseError(Exception):
    pass


class Field:
    def __init__(self, name, rel, data):
        self.name = name          # sq's name, or None for octets sq shows unnamed
        self.rel = rel            # offset from the packet's first octet, as sq counts
        self.data = bytearray(data)
        self.offset = None        # offset in the (dearmored or decompressed) stream

    @property
    def length(self):
        return len(self.data)


class Packet:
    def __init__(self, line_no, depth, name, fmt, hlen, blen, indeterminate, first_chunk):
        self.line_no = line_no
        self.depth = depth
        self.name = name
        self.fmt = fmt
        self.hlen = hlen
        self.blen = blen                  # body length from the header line, or None
        self.indeterminate = indeterminate
        self.first_chunk = first_chunk    # first chunk of a partial body, or None
        self.unknown_tag_name = None
        self.fields = []
        self.children = []
        self.index = None
        self.offset = None                # in the stream that holds the packet
        self.length = None                # octets in that stream

    @property
    def shown(self):
        return b''.join(bytes(f.data) for f in self.fields)

    @property
    def tag(self):
        if not self.fields or not self.fields[0].data:
            return None
        ctb = self.fields[0].data[0]
        return ctb & 0x3f if ctb & 0x40 else (ctb >> 2) & 0x0f

    @property
    def partial(self):
        return self.first_chunk is not None


def _ascii(data):
    return ''.join(chr(b) if 0x20 <= b <= 0x7f else '.' for b in data)


def _hex_line(rest, off, where):
    """Octets of one hex line and its annotation."""
    area = rest[:HEX_WIDTH].ljust(HEX_WIDTH)
    first = off % 16
    octets = []
    for i in range(16):
        col = 3 * i + (1 if i >= 8 else 0)
        cell = area[col:col + 2]
        gap = area[col + 2:col + 3] + (area[col + 3] if i == 7 else '')
        if gap.strip():
            raise ParseError(f'{where}: no blank after octet {i}')
        if cell == '  ':
            if first <= i < first + len(octets):
                raise ParseError(f'{where}: gap in the octets')
            continue
        if not re.fullmatch(r'[0-9a-f]{2}', cell):
            raise ParseError(f'{where}: bad octet {cell!r}')
        if i != first + len(octets):
            raise ParseError(f'{where}: octet at column {i}, offset says {first}')
        octets.append(int(cell, 16))
    if len(rest) > HEX_WIDTH and rest[HEX_WIDTH:NOTE_COL].strip():
        raise ParseError(f'{where}: text between octets and annotation')
    return bytes(octets), rest[NOTE_COL:]


def _is_ascii_note(note, first, data):
    render = _ascii(data)
    return (data and note[:first] == ' ' * first
            and note[first:first + len(data)] == render
            and not note[first + len(data):].strip())


def parse(text):
    """Packets of one sq --hex output, as a tree (top-level packets returned)."""
    lines = text.split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    top, stack = [], []           # stack: (depth, packet) of open containers
    pkt = None
    state = 'start'               # start, desc, hex, done
    cur = None                    # the field or run the next continuation line extends
    for no, line in enumerate(lines, 1):
        where = f'line {no}'
        m = HEADER_RE.match(line)
        if m and state in ('start', 'done'):
            depth = len(m['prefix']) // 4
            if state == 'done' and pkt is not None:
                _finish(pkt, where)
            pkt = Packet(no, depth, m['name'], m['fmt'], int(m['hlen']),
                         int(m['blen']) if m['blen'] else None, bool(m['indet']),
                         int(m['first']) if m['first'] else None)
            while stack and stack[-1].depth >= depth:
                stack.pop()
            if depth == 0:
                top.append(pkt)
            else:
                if not stack or stack[-1].depth != depth - 1:
                    raise ParseError(f'{where}: nested packet without its container')
                stack[-1].children.append(pkt)
            stack.append(pkt)
            state, cur = 'desc', None
            continue
        if state == 'start':
            raise ParseError(f'{where}: expected a packet header line: {line!r}')
        h = HEX_RE.match(line)
        if state in ('desc', 'hex') and h and set(h['prefix']) <= {'│', ' '}:
            off = int(h['off'], 16)
            expect = sum(f.length for f in pkt.fields)
            if off != expect:
                raise ParseError(f'{where}: offset {off:#x}, expected {expect:#x}')
            data, note = _hex_line(h['rest'], off, where)
            note_s = note.rstrip(' ')
            first = off % 16
            if not data:
                if not note_s or not NAME_RE.match(note_s.strip()) or note[:1] == ' ':
                    raise ParseError(f'{where}: line without octets or name')
                pkt.fields.append(Field(note_s, off, b''))
                cur = None
            elif not note_s:
                if cur is None:
                    raise ParseError(f'{where}: continuation line without a field')
                if cur.name is None and _ascii(data).strip():
                    raise ParseError(f'{where}: unnamed octets without characters')
                cur.data += data
            elif _is_ascii_note(note, first, data):
                if cur is not None and cur.name is None:
                    cur.data += data
                else:
                    cur = Field(None, off, data)
                    pkt.fields.append(cur)
            else:
                if note[:1] == ' ' or not NAME_RE.match(note_s):
                    raise ParseError(f'{where}: not a field name: {note_s!r}')
                cur = Field(note_s, off, data)
                pkt.fields.append(cur)
            state = 'hex'
            continue
        if state == 'desc':
            t = line.replace('│', ' ').replace('├', ' ').replace('└', ' ').replace('─', ' ')
            if t.strip().startswith('Tag: ') and pkt.name == 'Unknown or Unsupported Packet':
                pkt.unknown_tag_name = t.strip()[5:]
            if line.strip() and not line.startswith(' ') and not line.startswith('│'):
                raise ParseError(f'{where}: description line out of place: {line!r}')
            continue
        if state == 'hex':
            if line.replace('│', ' ').strip():
                raise ParseError(f'{where}: unrecognised line in a hex dump: {line!r}')
            state = 'done'
            continue
        raise ParseError(f'{where}: unrecognised line after a packet: {line!r}')
    if pkt is None:
        raise ParseError('no packet')
    if state != 'done':
        raise ParseError('output ends inside a packet')
    _finish(pkt, 'end')
    _number(top, '')
    return top


def _finish(pkt, where):
    if not pkt.fields:
        raise ParseError(f'packet at line {pkt.line_no}: no hex lines')


def _number(packets, prefix):
    for i, p in enumerate(packets):
        p.index = f'{prefix}{i}'
        _number(p.children, p.index + '.')


def _stream_offsets(packets):
    """Offsets from sq's output alone; None after a packet with partial lengths."""
    pos = 0
    for p in packets:
        p.offset = pos
        p.length = None if (pos is None or p.partial) else len(p.shown)
        if p.partial:
            pos = None
        elif pos is not None:
            pos += p.length
        _field_offsets(p)
        _stream_offsets(p.children)


def _field_offsets(p, chunk_map=None):
    for f in p.fields:
        if p.offset is None:
            f.offset = None
        elif chunk_map is not None:
            f.offset = p.offset + chunk_map(f.rel)
        elif p.partial and f.rel + f.length > p.hlen + p.first_chunk:
            f.offset = None
        else:
            f.offset = p.offset + f.rel


def walk(packets):
    for p in packets:
        yield p
        yield from walk(p.children)


def header_fields(p):
    """The fields that make the header: the CTB and the length octets, if any."""
    out = p.fields[:2] if len(p.fields) > 1 and p.fields[1].name == 'length' else p.fields[:1]
    return out, sum(f.length for f in out)


def rows(packets):
    def o(x):
        return '-' if x is None else str(x)
    for p in walk(packets):
        name = p.name if p.unknown_tag_name is None else f'{p.name} ({p.unknown_tag_name})'
        base = [p.index, str(p.depth), o(p.tag), name]
        yield base + ['(packet)', o(p.offset), o(p.length)]
        yield base + ['(header)', o(p.offset), str(header_fields(p)[1])]
        for f in p.fields:
            yield base + [f.name if f.name is not None else '(data)', o(f.offset), str(f.length)]


# --- against the input --------------------------------------------------------

def dearmor(raw):
    """Binary OpenPGP data of an input file: armored (also clear-signed) or not."""
    text = raw.decode('latin-1')
    if (raw[:1] and raw[0] & 0x80) or not re.search(r'(?m)^-----BEGIN PGP ', text):
        return raw
    lines = text.replace('\r', '').split('\n')
    i = 0
    while not (lines[i].startswith('-----BEGIN PGP ')
               and 'SIGNED MESSAGE' not in lines[i]):
        i += 1
    i += 1
    while lines[i].strip():           # armor headers
        i += 1
    b64 = []
    for line in lines[i + 1:]:
        if line.startswith('-----END') or line.startswith('='):
            break
        b64.append(line.strip())
    return base64.b64decode(''.join(b64))


def _new_length(data, pos):
    """(body length, octets of the length, partial?) of a new-format length at pos."""
    a = data[pos]
    if a < 192:
        return a, 1, False
    if a < 224:
        return ((a - 192) << 8) + data[pos + 1] + 192, 2, False
    if a == 255:
        return int.from_bytes(data[pos + 1:pos + 5], 'big'), 5, False
    return 1 << (a & 0x1f), 1, True


def place(packets, data, where='input'):
    """Sets offsets and lengths from the input and checks that sq's octets are its
    octets. Returns complaints. Recurses into compressed data packets."""
    bad = []
    pos = 0
    for p in packets:
        p.offset = pos
        shown = p.shown
        if p.partial:
            # Rebuild what sq shows: header, first chunk, later chunks without lengths.
            q = pos + p.hlen
            joined = bytearray(data[pos:q])
            seen = {}                     # offset in joined -> octets skipped before it
            size, partial = p.first_chunk, True
            skipped = 0
            while True:
                joined += data[q:q + size]
                q += size
                if not partial:
                    break
                if q >= len(data):
                    bad.append(f'{where}: packet {p.index}: partial body runs past the end')
                    break
                size, n, partial = _new_length(data, q)
                q += n
                skipped += n
                seen[len(joined)] = skipped
            p.length = q - pos
            marks = sorted(seen.items())

            def chunk_map(rel, marks=marks):
                extra = 0
                for at, total in marks:
                    if rel >= at:
                        extra = total
                return rel + extra
            _field_offsets(p, chunk_map)
            actual = bytes(joined)
        else:
            p.length = len(shown)
            _field_offsets(p)
            actual = data[pos:pos + len(shown)]
        if actual != shown:
            bad.append(f'{where}: packet {p.index} ({p.name}) octets differ from the input')
        pos += p.length
        if p.children:
            body = _decompress(p, bad, where)
            if body is not None:
                bad += place(p.children, body, f'{where}, packet {p.index}')
    if pos != len(data):
        bad.append(f'{where}: packets end at {pos}, the stream has {len(data)} octets')
    return bad


def _decompress(p, bad, where):
    named = {f.name: f for f in p.fields if f.name}
    algo = named.get('algo')
    body = b''.join(bytes(f.data) for f in p.fields if f.name is None)
    if algo is None or algo.length != 1:
        bad.append(f'{where}: packet {p.index} has children but no algo field')
        return None
    a = algo.data[0]
    try:
        if a == 0:
            return body
        if a == 1:
            return zlib.decompressobj(-15).decompress(body)
        if a == 2:
            return zlib.decompress(body)
        if a == 3:
            return bz2.decompress(body)
    except (zlib.error, OSError, ValueError) as e:
        bad.append(f'{where}: packet {p.index}: cannot decompress: {e}')
        return None
    bad.append(f'{where}: packet {p.index}: compression algorithm {a}')
    return None


TAG_NAMES = {
    1: 'Public-Key Encrypted Session Key Packet', 2: 'Signature Packet',
    3: 'Symmetric-Key Encrypted Session Key Packet', 4: 'One-Pass Signature Packet',
    5: 'Secret-Key Packet', 6: 'Public-Key Packet', 7: 'Secret-Subkey Packet',
    8: 'Compressed Data Packet', 9: 'Symmetrically Encrypted Data Packet',
    10: 'Marker Packet', 11: 'Literal Data Packet', 12: 'Trust Packet',
    13: 'User ID Packet', 14: 'Public-Subkey Packet', 17: 'User Attribute Packet',
    18: 'Sym. Encrypted and Integrity Protected Data Packet',
    19: 'Modification Detection Code Packet', 20: 'AEAD Encrypted Data Packet',
}


def check(packets):
    """Sanity checks that need nothing but sq's output. Returns complaints."""
    bad = []
    for p in walk(packets):
        w = f'packet {p.index} (line {p.line_no})'
        shown = p.shown
        tag = p.tag
        ctb = p.fields[0].data[0] if p.fields[0].data else None
        if p.fields[0].name != 'CTB' or p.fields[0].length != 1:
            bad.append(f'{w}: does not start with a one-octet CTB field')
            continue
        if not ctb & 0x80 or bool(ctb & 0x40) != (p.fmt == 'new'):
            bad.append(f'{w}: CTB {ctb:#04x} does not fit "{p.fmt} CTB"')
        expected = TAG_NAMES.get(tag)
        label = p.unknown_tag_name or p.name
        if expected is not None and label != expected:
            bad.append(f'{w}: tag {tag} is {expected!r}, sq says {label!r}')
        hdr, n = header_fields(p)
        # sq counts 2 header octets for an indeterminate length, which has the CTB alone.
        if p.indeterminate:
            if len(hdr) != 1 or p.hlen != 2 or ctb & 0x43 != 0x03:
                bad.append(f'{w}: indeterminate length but not a lone old-format CTB')
        elif n != p.hlen or len(hdr) != 2:
            bad.append(f'{w}: header fields make {n} octets, the header line says {p.hlen}')
        if p.blen is not None and len(shown) != p.hlen + p.blen:
            bad.append(f'{w}: {len(shown)} octets shown, header line says {p.hlen}+{p.blen}')
        if p.partial and len(shown) < p.hlen + p.first_chunk:
            bad.append(f'{w}: fewer octets than the first chunk')
        last = -1
        for f in p.fields:
            if f.rel < last or f.rel + f.length > len(shown):
                bad.append(f'{w}: field {f.name} out of order or out of the packet')
            last = f.rel + f.length
            if p.offset is not None and p.length is not None and f.offset is not None:
                if not p.offset <= f.offset <= f.offset + f.length <= p.offset + p.length:
                    bad.append(f'{w}: field {f.name} lies outside its packet')
        if p.children and tag != 8:
            bad.append(f'{w}: packets inside a packet that is not compressed data')
    for level in [packets] + [p.children for p in walk(packets)]:
        for p in level[:-1]:
            if p.indeterminate:
                bad.append(f'packet {p.index}: indeterminate length but not last')
    return bad


def check_dir(folder):
    """The test: every fixture of folder/fixtures.tsv parses, passes check() and
    place() against its source file. Returns a list of complaints."""
    folder = Path(folder)
    root = folder.parent.parent.parent
    bad, count, fields = [], 0, 0
    listed = set()
    for line in (folder / 'fixtures.tsv').read_text(encoding='utf-8').splitlines()[1:]:
        if not line.strip():
            continue
        name, source, _ = line.split('\t')
        listed.add(name + '.txt')
        text = (folder / f'{name}.txt').read_text(encoding='utf-8')
        try:
            packets = parse(text)
        except ParseError as e:
            bad.append(f'{name}: {e}')
            continue
        _stream_offsets(packets)
        bad += [f'{name}: {b}' for b in check(packets)]
        src = root / source
        if not src.is_file():
            bad.append(f'{name}: source {source} is missing')
            continue
        bad += [f'{name}: {b}' for b in place(packets, dearmor(src.read_bytes()))]
        bad += [f'{name}: {b}' for b in check(packets)]
        count += 1
        fields += sum(len(p.fields) for p in walk(packets))
    for f in folder.glob('*.txt'):
        if f.name not in listed:
            bad.append(f'{f.name}: not named in fixtures.tsv')
    bad += _check_rejects(folder, root)
    print(f'{count} sq outputs parsed, {fields} fields and runs placed in their inputs')
    return bad


# Changed copies of one fixture that the parser or the placing must refuse.
REJECTS = [
    ('a line of text among the hex lines',
     lambda t: t.replace('\n  00000022 ', '\n  not a hex line\n  00000022 ', 1)),
    ('an offset one too far', lambda t: t.replace('  00000022 ', '  00000023 ', 1)),
    ('a continuation line left out',
     lambda t: '\n'.join(l for l in t.split('\n') if not l.startswith('  00000040  11 35'))),
    ('an octet moved one column', lambda t: t.replace('  00000034              07 ff',
                                                      '  00000034               07 ff', 1)),
    ('a field name with a colon', lambda t: t.replace('   digest_prefix1', '   digest: prefix1', 1)),
    ('literal content whose characters do not match its octets',
     lambda t: t.replace('Hello, vorpex..', 'Hello, vorpex!.', 1)),
    ('a description line after the hex lines',
     lambda t: t.replace('\n  \nLiteral Data', '\n    Version: 3\n  \nLiteral Data', 1)),
    ('a header line without its length',
     lambda t: t.replace('old CTB, 2 header bytes + 30 bytes', 'old CTB, 2 header bytes', 1)),
    ('an octet that is not the input\'s', lambda t: t.replace(' 7a e0  55 af ', ' 7a e1  55 af ', 1)),
    ('a body length that is not the octets shown',
     lambda t: t.replace('2 header bytes + 13 bytes', '2 header bytes + 14 bytes', 1)),
]
REJECTS_BASE = 'signed-msg'


def _check_rejects(folder, root):
    bad = []
    text = (folder / f'{REJECTS_BASE}.txt').read_text(encoding='utf-8')
    source = next(line.split('\t')[1] for line in
                  (folder / 'fixtures.tsv').read_text(encoding='utf-8').splitlines()
                  if line.startswith(REJECTS_BASE + '\t'))
    data = dearmor((root / source).read_bytes())
    for what, change in REJECTS:
        changed = change(text)
        if changed == text:
            bad.append(f'reject test "{what}": the change does not apply')
            continue
        try:
            packets = parse(changed)
        except ParseError:
            continue
        _stream_offsets(packets)
        if not check(packets) and not place(packets, data):
            bad.append(f'reject test "{what}": accepted')
    print(f'{len(REJECTS)} changed copies of {REJECTS_BASE}.txt tried')
    return bad


def main(argv):
    if len(argv) == 2 and argv[0] == '--check':
        bad = check_dir(argv[1])
        for b in bad:
            print(b, file=sys.stderr)
        return 1 if bad else 0
    if len(argv) not in (1, 3) or (len(argv) == 3 and argv[1] != '--source'):
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    try:
        packets = parse(Path(argv[0]).read_text(encoding='utf-8'))
    except ParseError as e:
        print(f'{argv[0]}: {e}', file=sys.stderr)
        return 1
    _stream_offsets(packets)
    bad = check(packets)
    if len(argv) == 3:
        bad += place(packets, dearmor(Path(argv[2]).read_bytes()))
    print('\t'.join(['packet', 'depth', 'tag', 'packet_name', 'field', 'offset', 'length']))
    for r in rows(packets):
        print('\t'.join(r))
    for b in bad:
        print(f'{argv[0]}: {b}', file=sys.stderr)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
