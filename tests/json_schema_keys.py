#!/usr/bin/env python3
"""docs/vorpex.schema.json and the field rows name the same field keys.

The keys of the field rows are found in src/*.cpp and src/*.h: a row is a
braced initializer that starts with a snake_case key and the text around its
value, or {} for none:

    constexpr Field CREATION_TIME{"creation_time", "Creation time"};
    {{"rsa_n", "RSA n"}, MPI}                         (a key layout's row)
    {KeyFamily::dsa, {{{"dsa_r", "DSA r"}, ...}}, {"note", "\\t\\t-> ..."}}

The keys that the JSON printer makes in code (KEYS_MADE_IN_CODE) are added,
and the keys of rows that JSON never writes (NEVER_WRITTEN) are taken away;
what is left must be exactly the keys that the schema's fields objects allow.
Each of the two lists must itself be up to date: a key made in code is a
string literal of the sources, and a key never written is a row's key that
the schema does not allow.

Also checked: every definition of the schema is referred to; every fields
object of the schema and every field object in it allows no other members
(additionalProperties false); the fields whose rows are lists
(FieldKind::list) are exactly the schema's arrays; a version
(FieldKind::bare) has no name.

docs/json.md: the keys in the first column of each table whose first header
cell is "key" or "field" are compared with the same keys. With
--docs report the differences are printed; with --docs fail (the default)
they fail the test as well.

Usage: json_schema_keys.py SOURCE_DIR [--docs report|fail]
"""

import glob
import json
import os
import re
import sys

# Keys that no field row holds: the JSON printer names these ranges and
# containers itself (src/field.cpp, src/packet.cpp).
KEYS_MADE_IN_CODE = {
    # The octets a scope's decoder leaves after its last field (close_trailing).
    "trailing": "field.cpp",
    # A compressed packet's data, written as its record closes early.
    "compressed_data": "field.cpp",
    # An embedded signature inside its subpacket (nested_packet_open).
    "packet": "field.cpp",
    # The subpacket areas, named by the walker (walk_subpackets).
    "hashed_subpackets": "packet.cpp",
    "unhashed_subpackets": "packet.cpp",
    "subpackets": "packet.cpp",
}

# Keys of rows that JSON never writes.
NEVER_WRITTEN = {
    # Notes of the text listing ("-> PKCS-1"): lines with no octets of their own.
    "note": "a line without octets",
    # A flag set's lines: JSON gives the names of its set bits in the set's
    # "names" array.
    "flag": "a line of a flag set",
    # The classic listing's PKESK decoder alone reads algorithm 17; JSON
    # lists with the modern decoders.
    "dsa_unknown": "the classic listing's",
    # The lines that name the encrypted fields of a version 4 to 6 secret key
    # and what protects them: their octets are the one range
    # encrypted_secret_key (the encrypted integers of versions 2 and 3,
    # encrypted_rsa_d and the others, are fields of their own).
    "encrypted_sha1_hash": "a line without octets",
    "encrypted_checksum": "a line without octets",
    "encrypted_elgamal_x": "a line without octets",
    "encrypted_dsa_x": "a line without octets",
    "encrypted_ecdh_secret_key": "a line without octets",
    "encrypted_ecdsa_secret_key": "a line without octets",
    "encrypted_eddsa_secret_key": "a line without octets",
    "encrypted_x25519_secret_key": "a line without octets",
    "encrypted_x448_secret_key": "a line without octets",
    "encrypted_ed25519_secret_key": "a line without octets",
    "encrypted_ed448_secret_key": "a line without octets",
    "encrypted_ml_dsa_65_secret_seed": "a line without octets",
    "encrypted_ml_dsa_87_secret_seed": "a line without octets",
    "encrypted_slh_dsa_secret_key": "a line without octets",
    "encrypted_ml_kem_768_secret_seed": "a line without octets",
    "encrypted_ml_kem_1024_secret_seed": "a line without octets",
}

KEY = r"[a-z][a-z0-9_]*"
# A row: "{", its key, ",", then the text before its value (a string
# literal) or {} for none.
ROW = re.compile(r'\{\s*"(' + KEY + r')"\s*,\s*("(?:\\.|[^"\\])*"|\{\})')
SNAKE_LITERAL = re.compile(r'^"' + KEY + r'"$')
# A row's kind, where it is not FieldKind::single.
KIND = re.compile(r'\{\s*"(' + KEY + r')"(?:[^;{}]|\{\})*?FieldKind::(list|bare)')


def rows(source):
    """The keys of the field rows, with those declared lists and bare."""
    keys, kinds = set(), {"list": set(), "bare": set()}
    texts = []
    for path in sorted(glob.glob(os.path.join(source, "src", "*.cpp")) + glob.glob(os.path.join(source, "src", "*.h"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Comments hold examples of rows, not rows.
        text = re.sub(r"//[^\n]*", "", text)
        texts.append(text)
        for m in ROW.finditer(text):
            # A list of bare names (a notation's further flag members, "flag2",
            # "flag3") is no row: a row's second item is the listing's text.
            if SNAKE_LITERAL.match(m.group(2)):
                continue
            keys.add(m.group(1))
        for m in KIND.finditer(re.sub(r"\s+", " ", text)):
            kinds[m.group(2)].add(m.group(1))
    return keys, kinds, "\n".join(texts)


class SchemaKeys:
    """The field keys that the schema's fields objects allow, and the faults
    of its fields and field objects."""

    def __init__(self, schema):
        self.schema = schema
        self.keys = set()
        self.lists = set()
        self.named = set()  # keys whose object may have a "name"
        self.faults = []
        self.seen = set()
        self.walk(schema, "#")

    def resolve(self, node):
        while isinstance(node, dict) and "$ref" in node:
            ref = node["$ref"]
            node = self.schema
            for part in ref[2:].split("/"):
                node = node[part]
        return node

    def walk(self, node, where):
        if isinstance(node, list):
            for i, item in enumerate(node):
                self.walk(item, "%s/%d" % (where, i))
            return
        if not isinstance(node, dict):
            return
        props = node.get("properties")
        if isinstance(props, dict) and "fields" in props:
            self.fields_object(props["fields"], where + "/properties/fields")
        for k, v in node.items():
            self.walk(v, where + "/" + k)

    def fields_object(self, node, where):
        target = self.resolve(node)
        # A packet's or subpacket's fields, refined by the schema's rules
        # on its tag or type.
        if target == {"type": "object"}:
            return
        if id(target) in self.seen:
            return
        self.seen.add(id(target))
        if target.get("additionalProperties") is not False:
            self.faults.append("the fields object at %s allows other keys" % where)
        for key, value in target.get("properties", {}).items():
            self.keys.add(key)
            value = self.resolve(value)
            if value.get("type") == "array":
                self.lists.add(key)
                value = self.resolve(value["items"])
            for shape in [self.resolve(v) for v in value.get("anyOf", [])] or [value]:
                if shape.get("additionalProperties") is not False and id(shape) not in self.seen:
                    self.seen.add(id(shape))
                    self.faults.append("the field object %s at %s allows other members" % (key, where))
                if "name" in shape.get("properties", {}):
                    self.named.add(key)


def docs_keys(path):
    """The keys in the first column of docs/json.md's tables of field keys."""
    keys = set()
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    in_table = False
    for i, line in enumerate(lines):
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            first = cells[0].strip("`").lower()
            header = i + 1 < len(lines) and re.match(r"^\|\s*:?-+", lines[i + 1])
            in_table = bool(header) and first in ("key", "keys", "field", "fields", "field key")
            continue
        if re.match(r"^:?-+:?$", cells[0]):
            continue
        keys |= set(re.findall(r"`(" + KEY + r")`", cells[0]))
    return keys


def main():
    source = sys.argv[1]
    docs_mode = "fail"
    if "--docs" in sys.argv:
        docs_mode = sys.argv[sys.argv.index("--docs") + 1]
    with open(os.path.join(source, "docs", "vorpex.schema.json"), encoding="utf-8") as f:
        schema = SchemaKeys(json.load(f))
    row_keys, kinds, sources = rows(source)
    problems = list(schema.faults)
    # A definition that nothing refers to describes nothing the program writes.
    refs = set(re.findall(r'"\$ref": "#/\$defs/([a-z0-9_]+)"', json.dumps(schema.schema)))
    problems += ["the definition %s is not referred to" % d for d in sorted(set(schema.schema["$defs"]) - refs)]

    for key, where in sorted(KEYS_MADE_IN_CODE.items()):
        if '"%s"' % key not in sources:
            problems.append("%s is listed as made in code (%s), but no source names it" % (key, where))
    for key in sorted(NEVER_WRITTEN):
        if key not in row_keys:
            problems.append("%s is listed as never written, but no row has it" % key)
        elif key in schema.keys:
            problems.append("%s is listed as never written, but the schema allows it" % key)

    written = (row_keys | set(KEYS_MADE_IN_CODE)) - set(NEVER_WRITTEN)
    for key in sorted(written - schema.keys):
        problems.append("%s: a field row's key that the schema does not name" % key)
    for key in sorted(schema.keys - written):
        problems.append("%s: the schema names a key that no field row has" % key)
    if kinds["list"] != schema.lists:
        problems.append("the list rows %s are not the schema's arrays %s" %
                        (sorted(kinds["list"]), sorted(schema.lists)))
    for key in sorted(kinds["bare"] & schema.named):
        problems.append("%s: a bare row (its number is its name), but the schema gives it a name" % key)

    docs = docs_keys(os.path.join(source, "docs", "json.md"))
    docs_problems = ["docs/json.md: %s is in no table of field keys" % k for k in sorted(written - docs)]
    docs_problems += ["docs/json.md: the tables name %s, which no field has" % k for k in sorted(docs - written)]

    for p in problems:
        print(p)
    # While docs/json.md is being rewritten, a report: the first few.
    shown = docs_problems if docs_mode == "fail" else docs_problems[:10]
    for p in shown:
        print(("" if docs_mode == "fail" else "(reported) ") + p)
    if len(shown) < len(docs_problems):
        print("(reported) ... and %d more" % (len(docs_problems) - len(shown)))
    print("%d row keys, %d made in code, %d never written; the schema names %d, docs/json.md %d: %d problems, "
          "%d in docs/json.md (%s)" % (len(row_keys), len(KEYS_MADE_IN_CODE), len(NEVER_WRITTEN), len(schema.keys),
                                      len(docs), len(problems), len(docs_problems), docs_mode))
    failed = problems or (docs_problems and docs_mode == "fail")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
