#!/usr/bin/env python3
"""The JSON Lines listing over every file of tests/corpus/ and tests/data/.

For each file, with no option and with -i -l -m -p (without -l where the
literal data passes 16 MiB, as inside a compressed 4 GiB literal packet):
  - every line of `vorpex --json` is one JSON object (RFC 8259, UTF-8) that
    validates against docs/vorpex.schema.json, whose fields objects allow no
    key but those it names;
  - the records are a start record, packet records indexed from 0 and an end
    record whose count, status and error agree with the run; the armor
    records number the blocks from 1 (or from 2, where the start record
    stands for the first block);
  - the warnings in the records (a packet's, and its subpackets' own) are
    the warnings on standard error, in order, and a fatal error is in the
    end record and, when it came inside a packet, in the last packet record;
  - in a record that the error did not cut short, the computed fingerprint
    and key ID are the last fields, and every line of parts, flag set,
    subpacket area and subpacket has its length;
  - the packets, their tags and lengths, their subpackets and every field with
    its values agree line by line with the text listing of the same file
    (`--modern -g -u`, so that every octet of a text shows as a printable
    character and times are in UTC, as JSON gives them). The text lines that
    have no octets of their own (notes such as "-> PKCS-1", the lines that
    name encrypted data) are not in JSON, and the ranges that stand for the
    octets JSON names but the text passes over (skipped, encrypted data and
    the others of LINELESS) have no line; a flag set has a line for each
    listed bit; the computed fingerprint and key ID, last in JSON, are
    matched with their lines wherever the text has them.
Then each binary file cut at a few points, and some hostile inputs: still
valid JSON Lines ending in an end record, the error in the last packet record.

Usage: json_listing.py VORPEX SCHEMA DIR...
Exits 77 (CTest's skip) when python3-jsonschema is missing, unless
VORPEX_REQUIRE_JSONSCHEMA is set, as CI does.
"""

import concurrent.futures
import json
import os
import re
import struct
import subprocess
import sys
import time

try:
    import jsonschema
except ImportError:
    if os.environ.get("VORPEX_REQUIRE_JSONSCHEMA"):
        print("python3-jsonschema is missing (apt-get install python3-jsonschema)")
        sys.exit(1)
    print("skipped: python3-jsonschema is missing (apt-get install python3-jsonschema)")
    sys.exit(77)

VORPEX, SCHEMA, DIRS = sys.argv[1], sys.argv[2], sys.argv[3:]
OCTET_OPTIONS = ["-i", "-l", "-m", "-p"]

with open(SCHEMA, encoding="utf-8") as f:
    VALIDATOR = jsonschema.Draft202012Validator(json.load(f))


class Mismatch(Exception):
    pass


def run(args, data=None, path=None):
    cmd = [VORPEX] + args + ([path] if path else [])
    p = subprocess.run(cmd, input=data, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def unique_keys(pairs):
    """An object whose keys are each there once (RFC 8259 allows no less
    for a format whose readers keep one of them)."""
    obj = dict(pairs)
    if len(obj) != len(pairs):
        seen = set()
        raise ValueError("the key %r twice" % next(k for k, _ in pairs if k in seen or seen.add(k)))
    return obj


# Offsets are plain non-negative integers (all the schema asks of them):
# records that differ only there are validated once, with every offset 0. A
# bomb inside compressed data lists the same packet a hundred thousand times.
POSITION = re.compile(r'"(index|offset)":[0-9]+')
# Likewise a run of equal chunks is validated as two of them (a 4 GiB
# partial body has half a million).
RUN_OF_CHUNKS = re.compile(r'(\{"offset":0,"length":[0-9]+,"header":\{"offset":0,"length":[0-9]\},'
                           r'"last":false\},)\1{2,}')
VALID_SHAPES = set()


def parse_records(out):
    """The records of a JSON listing; raises Mismatch on anything invalid."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Mismatch("output is not UTF-8: %s" % e)
    if not text.endswith("\n"):
        raise Mismatch("output does not end with a newline")
    records = []
    for n, line in enumerate(text[:-1].split("\n"), 1):
        try:
            r = json.loads(line, parse_constant=reject_constant, object_pairs_hook=unique_keys)
        except ValueError as e:
            raise Mismatch("line %d is not JSON: %s: %.200s" % (n, e, line))
        if not isinstance(r, dict):
            raise Mismatch("line %d is not an object" % n)
        shape = RUN_OF_CHUNKS.sub(r"\1\1", POSITION.sub(r'"\1":0', line))
        if shape not in VALID_SHAPES:
            e = jsonschema.exceptions.best_match(VALIDATOR.iter_errors(r if shape == line else json.loads(shape)))
            if e is not None:
                raise Mismatch("line %d does not validate: %.300s at %s" % (n, e.message, list(e.absolute_path)))
            if len(VALID_SHAPES) > 100000:
                VALID_SHAPES.clear()
            VALID_SHAPES.add(shape)
        records.append(r)
    return records


def diagnostics(err):
    """The messages on standard error, without the program name."""
    lines = err.decode("utf-8", "replace").splitlines()
    return [l.split(": ", 1)[1] if ": " in l else l for l in lines]


def subpacket_warnings(node):
    """The warnings lists of the subpackets inside `node`, in order."""
    if isinstance(node, list):
        for item in node:
            yield from subpacket_warnings(item)
    elif isinstance(node, dict):
        if "type" in node and "critical" in node and "warnings" in node:
            yield node["warnings"]
        for key, value in node.items():
            if key != "warnings":
                yield from subpacket_warnings(value)


def check_warnings(records, messages):
    """The records' warnings are the diagnostics, in order. A record's own
    list comes after its subpackets' lists, which came before the record
    closed: within one record the warnings are the next diagnostics in some
    order, each list of them in order. A warning beyond those that a record
    keeps is only counted (None)."""
    at = 0
    for r in records:
        own = r.get("warnings", []) + [None] * r.get("warnings_dropped", 0)
        lists = list(subpacket_warnings(r.get("fields", {}))) + [own]
        count = sum(len(l) for l in lists)
        mine = messages[at:at + count]
        if len(mine) < count:
            raise Mismatch("the records' warnings pass the diagnostics %r" % messages)
        left = list(mine)
        for l in lists:
            # Each list is a subsequence of the record's diagnostics.
            it = iter(mine)
            if not all(w is None or any(w == m for m in it) for w in l):
                raise Mismatch("the warnings %r are not in the order of the diagnostics %r" % (l, mine))
            for w in l:
                if w is not None:
                    if w not in left:
                        raise Mismatch("the warning %r is not one of the diagnostics %r" % (w, mine))
                    left.remove(w)
        at += count
    if at != len(messages):
        raise Mismatch("the records' warnings leave out the diagnostics %r" % messages[at:])


def check_sequence(records, status, err):
    """Start, packets, end; the counts, status, error and warnings."""
    if records[0]["record"] != "start":
        raise Mismatch("the first record is not the start record")
    if records[-1]["record"] != "end":
        raise Mismatch("the last record is not the end record")
    # An armor record starts each armored block, the first one's maybe
    # left to the start record; packet indexes go on across blocks.
    packets = []
    blocks = 1 if records[0]["input"] == "armored" else 0
    armor_records = 0
    for n, r in enumerate(records[1:-1], 1):
        if r["record"] == "armor":
            first = armor_records == 0 and r["block"] == 1 and blocks == 1
            armor_records += 1
            if first:
                continue
            blocks += 1
            if r["block"] != blocks:
                raise Mismatch("record %d is the armor record of block %d, not %d" % (n, r["block"], blocks))
            continue
        # The framing of a clear-signed message comes before the block of
        # its signature (a further block's before its armor record).
        if r["record"] == "cleartext":
            if r["block"] not in (blocks, blocks + 1):
                raise Mismatch("record %d is the cleartext record of block %d, in block %d" % (n, r["block"], blocks))
            continue
        if r["record"] != "packet":
            raise Mismatch("record %d is a %s record" % (n, r["record"]))
        if r["index"] != len(packets):
            raise Mismatch("packet record %d has index %d" % (len(packets), r["index"]))
        packets.append(r)
    end = records[-1]
    if end["packets"] != len(packets):
        raise Mismatch("the end record counts %d packets, %d listed" % (end["packets"], len(packets)))
    if end["status"] != status:
        raise Mismatch("the end record has status %d, the run %d" % (end["status"], status))
    messages = diagnostics(err)
    if status == 1:
        if end["error"] != messages[-1]:
            raise Mismatch("the end record's error %r is not the diagnostic %r" % (end["error"], messages[-1]))
        messages = messages[:-1]
    check_warnings(records, messages)
    with_error = [r["index"] for r in packets if "error" in r]
    if with_error and (status != 1 or with_error != [len(packets) - 1] or packets[-1]["error"] != end["error"]):
        raise Mismatch("packet records %r have an error" % with_error)
    return packets


# ---- agreement with the text listing ----

HEADER = re.compile(r"^(New|Old): (.*)\(tag (\d+)\)(.*)$")
CHUNK = re.compile(r"^New: \t\((-?\d+) bytes\) partial (continue|end)$")


def gdump(octets):
    """The -g form of octets: printable ones as themselves, others as \\xNN."""
    return "".join(chr(c) if 0x20 <= c <= 0x7E else "\\x%02x" % c for c in octets)


def asctime_utc(t):
    tm = time.gmtime(t)
    return time.strftime("%a %b ", tm) + "%2d" % tm.tm_mday + time.strftime(" %H:%M:%S UTC ", tm) + str(tm.tm_year)


def text_packets(out):
    """The text listing cut into packets: each a list of lines, the header
    line first. A last line without its newline is marked by `cut`."""
    text = out.decode("latin-1")
    cut = not text.endswith("\n") and text != ""
    lines = text.split("\n")
    if not cut:
        lines = lines[:-1]
    packets = []
    framing = False  # in the lines of a clear-signed message's framing
    for line in lines:
        if line == "Cleartext Signed Message":
            framing = True
        elif (line.startswith("New: ") or line.startswith("Old: ")) and not CHUNK.match(line):
            framing = False
            packets.append([line])
        elif framing:
            continue
        elif not packets:
            raise Mismatch("text before the first header: %r" % line)
        else:
            packets[-1].append(line)
    return packets, cut


# The JSON members that stand for octets the text listing passes over: no
# line of their own.
LINELESS = {"skipped", "trailing", "gnu_extension", "undecoded_body", "undecoded_material",
            "undecoded_secret_material", "encrypted_secret_key", "compressed_data", "encrypted_data", "mdc"}
# Members that have a line only where the text listing shows them: the S2K
# usage octet (a version 4 key's only with AEAD, whose other lines imply it
# otherwise), and an encrypted session key (a line where its octets are
# sized, none where they are the rest of the body).
LINE_WHERE_SHOWN = {"s2k_usage": "\tS2K usage - ", "encrypted_session_key": "\tEncrypted session key("}
# The flag sets: a line for each listed bit.
FLAG_SETS = {"key_flags", "features"}
FLAG_LINE = "\t\tFlag - "
COMPUTED = {"computed_fingerprint": "\tComputed fingerprint - ", "computed_key_id": "\tComputed key ID - "}
# Text lines that have no octets of their own, and so no JSON member.
NO_OCTETS = re.compile(r"^\t\t-> |^\t\t\(plain text \+ MDC SHA1\(20 bytes\)\)$|^\tEncrypted data( \[.*\])?$|"
                       r"^\tEncrypted [^(]*$|^\tMDC - SHA1\(20 bytes\)$|^\tAEAD authentication tag$|"
                       r"^\tSimple string-to-key for IDEA$")


def items(fields):
    """Each JSON object of a fields object that has a line of its own in
    the text listing, or stands for octets without one, in order, with its
    key: fields and subpackets; an area of subpackets, a nested packet and
    a scope of fields without a value (a pair of algorithms) have none."""
    for key, value in fields.items():
        if key in COMPUTED:
            continue
        for f in value if isinstance(value, list) else [value]:
            if "subpackets" in f:
                for sp in f["subpackets"]:
                    yield "subpacket", None, sp
                    yield from items(sp["fields"])
            elif "tag" in f:
                yield from items(f["fields"])
            elif "fields" in f and "value" not in f:
                yield from items(f["fields"])
            else:
                yield "field", key, f
                yield from items(f.get("fields", {}))


def expect_in(token, line, what):
    if token not in line:
        raise Mismatch("%s: %r is not in the line %r" % (what, token, line))


# The number that a line gives beside a name: "(pub 1)", "Ver 4", "New
# version(3)", "(0x13)".
NUMBER = re.compile(r"\((?:pub|sym|comp|hash|s2k|enc|aead) (\d+)\)|Ver (\d+)|version\((\d+)\)|\(0x([0-9a-f]{2})\)")

# The octets that are numbers: a trust signature's level and amount.
OCTET_NUMBERS = {"level", "amount"}
# The members that are no part of a line of parts.
FIELD_MEMBERS = {"offset", "length", "value", "name", "time", "text", "hex", "bits", "coded", "flag2", "flag3",
                 "flag4", "fields", "expires", "names"}


def check_field(key, f, line):
    what = "field " + key
    if "time" in f:
        expect_in(asctime_utc(f["value"]), line, what)
        rfc3339 = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(f["value"]))
        if f["time"] != rfc3339:
            raise Mismatch("%s: the time %r is not %r, of the value" % (what, f["time"], rfc3339))
    elif key == "expiration_time":
        # The listing gives the time the seconds count to, which JSON
        # gives where the creation time was read.
        if "expires" not in f:
            pass
        elif f["expires"] is not None:
            expect_in(asctime_utc(f["expires"]["value"]), line, what)
            rfc3339 = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(f["expires"]["value"]))
            if f["expires"]["time"] != rfc3339:
                raise Mismatch("%s: the time %r is not %r, of the value" % (what, f["expires"]["time"], rfc3339))
        elif f["value"] != 0:
            raise Mismatch("%s: null expires for %d seconds" % (what, f["value"]))
    elif "name" in f:
        expect_in(f["name"].lower(), line.lower(), what)
        m = NUMBER.search(line)
        if m:
            n = int(m.group(4), 16) if m.group(4) else int(m.group(1) or m.group(2) or m.group(3))
            if n != f["value"]:
                raise Mismatch("%s: the value %d is not the line's %d: %r" % (what, f["value"], n, line))
    elif key in OCTET_NUMBERS:
        # Dumped as an octet is, which -g shows as a character.
        if not line.endswith(" - " + gdump(bytes([f["value"]]))):
            raise Mismatch("%s: the octet %d does not end the line %r" % (what, f["value"], line))
    elif isinstance(f.get("value"), int):
        v = f["value"]
        if str(v) not in line and "%02x" % v not in line:
            raise Mismatch("%s: the value %d is not in the line %r" % (what, v, line))
    elif isinstance(f.get("value"), str):
        # A key ID as kdump writes it, in capitals; a dotted object
        # identifier, or the octets of one that is not, as they are.
        v = f["value"]
        if v.upper() not in line:
            expect_in(v, line, what)
    if key == "version":
        # A version's number is its name: the line gives it.
        m = NUMBER.search(line)
        if not m or int(m.group(2) or m.group(3) or -1) != f["value"]:
            raise Mismatch("%s: the value %d is not the line's: %r" % (what, f["value"], line))
    if "text" in f:
        expect_in(gdump(f["text"].encode("utf-8")), line, what)
    if "hex" in f:
        # Octets as -g shows them, or as hex pairs.
        octets = bytes.fromhex(f["hex"])
        if " ".join("%02x" % c for c in octets) not in line:
            expect_in(gdump(octets), line, what)
    if "bits" in f:
        expect_in("(%d bits)" % f["bits"], line, what)
    if "coded" in f:
        # A string-to-key count's coded octet, or a chunk size's.
        expect_in(("(coded %d)" if key == "chunk_size" else "(coded count %d)") % f["coded"], line, what)
    for part in ("flag2", "flag3", "flag4"):
        if part in f:
            expect_in("Unknown %s(%02x)" % (part, f[part]), line, what)
    # The further parts of a line, such as an Argon2 memory size in KiB
    # and its encoded exponent (-1: a size too large to give).
    for part, v in f.items():
        if part not in FIELD_MEMBERS and isinstance(v, int) and not isinstance(v, bool) and v >= 0:
            expect_in(str(v), line, "%s part %s" % (what, part))


def check_flag_set(key, f, lines):
    """The lines of a flag set: one for each set bit (of the eight octets
    that its value holds), those that the registry names with their name in
    JSON and the others "Unknown flag(...)"; a set of features with no bit
    listed says "undefined"."""
    if key == "features" and lines == [FLAG_LINE + "undefined"] and f["value"] == 0:
        return
    named = [l for l in lines if not l.startswith(FLAG_LINE + "Unknown flag(")]
    if len(lines) != bin(f["value"]).count("1") or len(named) != len(f["names"]):
        raise Mismatch("%s: the flag lines %r for the value %#x, names %r" % (key, lines, f["value"], f["names"]))


def check_subpacket(sp, line):
    prefix = "\tHashed Sub: " if sp.get("area") == "hashed" else "\tSub: "
    if not line.startswith(prefix):
        raise Mismatch("subpacket line %r does not start with %r" % (line, prefix))
    if not line.endswith("(%d bytes)" % sp["body_length"]):
        raise Mismatch("subpacket line %r has not the length %d" % (line, sp["body_length"]))
    if ("sub %d" % sp["type"]) not in line:
        raise Mismatch("subpacket line %r has not the type %d" % (line, sp["type"]))
    if ("critical" in line) != sp["critical"]:
        raise Mismatch("subpacket line %r and the critical flag %r" % (line, sp["critical"]))


def check_header(r, line):
    m = HEADER.match(line)
    if not m:
        # A header cut off after its first octet: "New: " or "Old: " alone.
        if "length_form" not in r["header"] and line in ("New: ", "Old: "):
            return
        raise Mismatch("header line %r" % line)
    if m.group(1).lower() != r["header"]["format"]:
        raise Mismatch("header line %r is not of the format %s" % (line, r["header"]["format"]))
    if int(m.group(3)) != r["tag"] or m.group(2) != r["tag_name"]:
        raise Mismatch("header line %r is not tag %d %r" % (line, r["tag"], r["tag_name"]))
    rest = m.group(4)
    form = r["header"]["length_form"]
    if form == "partial":
        want = "(%d bytes) partial start" % r["body_length"]
    elif r["tag"] == 8:
        want = ""
    elif form == "to_end" or r["body_length"] == -1:
        want = "(until eof)"
    else:
        want = "(%d bytes)" % r["body_length"]
    if rest != want:
        raise Mismatch("header line %r: the length is not %r" % (line, want))


def check_complete(r):
    """A record that the error did not cut short: its computed fields last,
    and the length of each object that gives its length when it closes."""
    keys = list(r["fields"])
    computed = [k for k in keys if k in COMPUTED]
    if computed and keys[-len(computed):] != computed:
        raise Mismatch("the computed fields are not the last: %r" % keys)

    def lengths(node, where):
        if isinstance(node, list):
            for i, item in enumerate(node):
                lengths(item, "%s[%d]" % (where, i))
        elif isinstance(node, dict):
            if "offset" in node and "length" not in node:
                raise Mismatch("%s has no length" % where)
            for k, v in node.items():
                lengths(v, where + "." + k)

    lengths(r["fields"], "fields")


def check_packet(r, lines, last_cut):
    check_header(r, lines[0])
    body = lines[1:]
    first_chunk = len(body)
    while first_chunk > 0 and CHUNK.match(body[first_chunk - 1]):
        first_chunk -= 1
    body, chunk_lines = body[:first_chunk], body[first_chunk:]
    chunks = r.get("chunks", [])[1:]
    if len(chunk_lines) != len(chunks):
        raise Mismatch("%d chunk lines, %d chunks" % (len(chunk_lines), len(chunks)))
    for line, c in zip(chunk_lines, chunks):
        m = CHUNK.match(line)
        if int(m.group(1)) != c["length"] or (m.group(2) == "end") != c["last"]:
            raise Mismatch("chunk line %r and chunk %r" % (line, c))
    cut = "error" in r
    if not cut:
        check_complete(r)
    # The computed fingerprint and key ID: the text's lines where its key's
    # public part ends, JSON's last.
    computed_lines = [l for l in body if any(l.startswith(p) for p in COMPUTED.values())]
    body = [l for l in body if l not in computed_lines and not NO_OCTETS.match(l)]
    computed = [(k, v) for k, v in r["fields"].items() if k in COMPUTED]
    if not cut and len(computed_lines) != len(computed):
        raise Mismatch("%d computed lines, %d computed fields" % (len(computed_lines), len(computed)))
    for (k, v), line in zip(computed, computed_lines):
        expect_in(COMPUTED[k], line, k)
        check_field(k, v, line)
    objects = list(items(r["fields"]))
    # Cut short by a fatal diagnostic, the text may have begun one more
    # line than JSON has fields (a tab written before the octet it leads
    # in), and the last field may lack what was not read.
    at = 0
    for i, (kind, key, o) in enumerate(objects):
        if kind == "field" and key in LINELESS:
            continue
        shown = at < len(body) and body[at].startswith(LINE_WHERE_SHOWN.get(key, ""))
        if kind == "field" and key in LINE_WHERE_SHOWN and not shown:
            continue
        if kind == "field" and key in FLAG_SETS:
            n = 0
            while at + n < len(body) and body[at + n].startswith(FLAG_LINE):
                n += 1
            if not (cut and i == len(objects) - 1):
                check_flag_set(key, o, body[at:at + n])
            at += n
            continue
        if at >= len(body):
            raise Mismatch("%d field lines, more fields in the record: %r at %r" % (len(body), key, o))
        line = body[at]
        at += 1
        if cut and i == len(objects) - 1:
            continue
        if kind == "subpacket":
            check_subpacket(o, line)
        else:
            check_field(key, o, line)
    if at != len(body) and not (cut and last_cut and at + 1 == len(body)):
        raise Mismatch("%d field lines, %d of them for the fields of the record: %r" %
                       (len(body), at, body[at:at + 10]))


def check_against_text(packets, path, options, data=None):
    status, out, err = run(["--modern", "-g", "-u"] + options, data=data, path=path)
    text, cut = text_packets(out)
    if len(text) != len(packets):
        raise Mismatch("%d packets in the text listing, %d records" % (len(text), len(packets)))
    for n, (r, lines) in enumerate(zip(packets, text)):
        try:
            check_packet(r, lines, cut and n == len(packets) - 1)
        except Mismatch as e:
            raise Mismatch("packet %d (offset %d): %s" % (n, r["offset"], e))
    return status, err


# Literal data beyond this is listed without -l: its octets would come out
# twice over as hex (a 4 GiB literal packet inside compressed data).
LITERAL_OCTETS_LISTED = 16 << 20


def literal_octets(packets):
    return sum(sum(c["length"] for c in r["chunks"]) if "chunks" in r else max(r.get("body_length") or 0, 0)
               for r in packets if r["tag"] == 11)


def check_run(path, options):
    """The problems of one run over a file, and its packet records."""
    try:
        status, out, err = run(["--json"] + options, path=path)
        packets = check_sequence(parse_records(out), status, err)
        text_status, text_err = check_against_text(packets, path, options)
        if (text_status, text_err) != (status, err):
            raise Mismatch("status or diagnostics differ from the text listing's")
    except Mismatch as e:
        return ["%s %s: %s" % (path, " ".join(options), e)], []
    return [], packets


def check_file(path):
    problems, packets = check_run(path, [])
    octets = OCTET_OPTIONS
    if literal_octets(packets) > LITERAL_OCTETS_LISTED:
        octets = [o for o in OCTET_OPTIONS if o != "-l"]
    return problems + check_run(path, octets)[0]


def check_stream(name, data):
    """A cut or hostile input: valid JSON Lines, the error where it belongs."""
    try:
        status, out, err = run(["--json"], data=data)
        records = parse_records(out)
        packets = check_sequence(records, status, err)
        end = records[-1]
        if end["error"] == "unexpected end of file." and data:
            last = packets[-1] if packets else None
            # The input ends inside a packet: its record has the error, unless
            # the packet's record had been closed before (compressed data,
            # whose inner packets are listed after it).
            if last is None or ("error" not in last and last["depth"] == 0 and last["tag"] != 8):
                raise Mismatch("the last packet record has no error")
    except Mismatch as e:
        return ["%s: %s" % (name, e)]
    return []


def cuts(data):
    """A few points inside `data`: its first octets, and evenly spread ones."""
    points = {1, 2, 3, len(data) - 1} | {len(data) * k // 7 for k in range(1, 7)}
    return sorted(p for p in points if 0 < p < len(data))


def new_packet(tag, body):
    n = len(body)
    if n < 192:
        length = bytes([n])
    elif n < 8384:
        length = bytes([((n - 192) >> 8) + 192, (n - 192) & 0xFF])
    else:
        length = b"\xff" + struct.pack(">I", n)
    return bytes([0xC0 | tag]) + length + body


def subpacket(kind, body):
    return new_packet(0, bytes([kind]) + body)[1:]


def signature(hashed):
    """A version 4 signature (SHA256) of `hashed` subpackets, its value an
    RSA integer of 8 bits."""
    return b"\x04\x13\x01\x08" + struct.pack(">H", len(hashed)) + hashed + b"\x00\x00\xab\xcd\x00\x08\xff"


def hostile():
    """Inputs made to stress the sink: nesting, long and odd texts, chunks."""
    sig = signature(b"")
    for _ in range(40):
        sig = signature(subpacket(32, sig))
    yield "embedded signatures 40 deep", new_packet(2, sig)
    yield "user ID of 70000 octets", new_packet(13, b"A" * 70000)
    yield "user ID of controls and invalid UTF-8", new_packet(13, bytes(range(256)))
    chunks = b"\xfc" + b"".join(b"\xe0\x41" for _ in range(3000)) + b"\x01\x42"
    yield "3000 partial chunks", chunks
    yield "a body declared longer than the input", b"\xcd\xff\x7f\xff\xff\xff" + b"A" * 100
    yield "a subpacket area longer than the signature", new_packet(2, b"\x04\x00\x01\x08\xff\xff\x05\x02")
    # The innermost of 32 signatures holds 20 embedded ones, each too deep:
    # more warnings than a record keeps.
    sig = signature(b"".join(subpacket(32, b"") for _ in range(20)))
    for _ in range(31):
        sig = signature(subpacket(32, sig))
    yield "20 warnings in one packet", new_packet(2, sig)


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


# Packets with the fields that no corpus file has, each field's key first:
# the schema must name them, and the text listing agree.
RARE_FIELDS = [
    ("anonymous_recipient", new_packet(1, h("06 00 19") + bytes(32) + h("10") + bytes(16))),
    ("header_version, data_length", new_packet(17, h("15 01 1000 02") + bytes(13) + h("01020304"))),
    ("digest_length", new_packet(2, signature(subpacket(31, h("01 08") + b"\xaa" * 32)))),
    ("digests, octets", new_packet(2, signature(subpacket(37, b"\xbb" * 32 + b"\xcc" * 3)))),
    ("first_octet, key_block", new_packet(2, signature(subpacket(38, h("00 010203"))))),
    ("first_octet, hash", new_packet(2, signature(subpacket(40, h("00 01020304"))))),
    ("regex", new_packet(2, signature(subpacket(6, b"a.b")))),
    # A version 3 RSA key whose integers are encrypted (their bit counts in
    # the clear): n and e, usage 255, AES-128, simple S2K with SHA1, the IV,
    # d, p, q and u, the checksum.
    ("encrypted_rsa_d, encrypted_rsa_p, encrypted_rsa_q, encrypted_rsa_u",
     new_packet(5, h("03 00000000 0000 01 0008ff 000801 ff 07 0002") + bytes(16) + h("0008aa") * 4 + h("1234"))),
    # ECDH on NIST P-256 with KDF parameters of 4 octets, and of 2.
    ("extension", new_packet(6, h("04 00000000 12 08 2a8648ce3d030107 000804 04 01 08 07 ee"))),
    ("octets", new_packet(6, h("04 00000000 12 08 2a8648ce3d030107 000804 02 01 08"))),
    ("padding", new_packet(21, h("01020304"))),
    # A version 6 Ed25519 key whose S2K (type 100) is not known here: its
    # parameters are the octets its count leaves.
    ("s2k_parameters", new_packet(5, h("06 00000000 1b 00000020") + bytes(32) + h("fe 15 07 03 64 aabb") + bytes(16) +
                                  bytes(8))),
    # A version 6 key of algorithm 99, with no public material: unprotected,
    # and protected.
    ("unknown_secret_key", new_packet(5, h("06 00000000 63 00000000 00 ffff"))),
    ("unknown_encrypted_key", new_packet(5, h("06 00000000 63 00000002 abcd fe 14 07 02 0002") + bytes(16) + bytes(4))),
]


def check_rare(case):
    """A packet made with fields the corpus lacks: valid, with those fields,
    and as the text listing has it."""
    name, data = case
    problems = []
    for options in ([], OCTET_OPTIONS):
        try:
            status, out, err = run(["--json"] + options, data=data)
            records = parse_records(out)
            packets = check_sequence(records, status, err)
            found = set()

            def keys(node):
                if isinstance(node, dict):
                    found.update(node.get("fields", {}) if isinstance(node.get("fields"), dict) else ())
                    for v in node.values():
                        keys(v)
                elif isinstance(node, list):
                    for v in node:
                        keys(v)

            keys(records)
            missing = [k for k in name.split(", ") if k not in found]
            if missing:
                raise Mismatch("no field %s" % ", ".join(missing))
            if check_against_text(packets, None, options, data) != (status, err):
                raise Mismatch("status or diagnostics differ from the text listing's")
        except Mismatch as e:
            problems.append("%s %s: %s" % (name, " ".join(options), e))
    return problems


def files(dirs):
    for d in dirs:
        for root, _, names in sorted(os.walk(d)):
            for name in sorted(names):
                yield os.path.join(root, name)


def deeper():
    # An embedded signature nests seven levels of JSON, and the validator
    # descends several calls per level.
    sys.setrecursionlimit(20000)


def check_stream_args(s):
    return check_stream(*s)


def main():
    deeper()
    paths = list(files(DIRS))
    problems = []
    workers = min(8, os.cpu_count() or 1)
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers, initializer=deeper) as pool:
        for p in pool.map(check_file, paths, chunksize=4):
            problems += p
        streams = []
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            if data and data[0] & 0x80:
                streams += [("%s cut at %d" % (path, n), data[:n]) for n in cuts(data)]
        streams += list(hostile())
        for p in pool.map(check_stream_args, streams, chunksize=8):
            problems += p
        for p in pool.map(check_rare, RARE_FIELDS):
            problems += p
    for p in problems:
        print(p)
    print("%d files, %d cut or hostile inputs, %d packets of rare fields: %d problems" %
          (len(paths), len(streams), len(RARE_FIELDS), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
