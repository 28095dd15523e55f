#!/usr/bin/env python3
"""The examples of docs/json.md and the jq examples of README.md, run as printed.

docs/json.md: each ```json block after a line
    <!-- vorpex ARGS | record N -->          (ARGS: options and a file below the repository)
    <!-- hex OCTETS | vorpex ARGS | record N -->   (the octets on standard input)
optionally ending in "| build WORD...", is record N (from 0, the start
record) of that run, as JSON (compared as values, so the block may be
pretty-printed). Each WORD names an option the build must have,
"compression" or "digests", or with "no-" one it must not have; an example
for another build is skipped.

Every packet tag that the listing names has a section "### ... (tag N)" in
docs/json.md (or "(tags N to M)").

README.md: each ```sh block after the line <!-- jq example --> holds one
command line, "$ " and the command, and then its exact output. The command
runs in the repository with the built vorpex first on PATH.

Usage: json_docs.py SOURCE_DIR VORPEX [--update]
--update rewrites the blocks from the runs instead of comparing them.
Exits 77 (CTest's skip) when jq is missing, unless VORPEX_REQUIRE_JQ is set.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys

SOURCE, VORPEX = sys.argv[1], os.path.abspath(sys.argv[2])
UPDATE = "--update" in sys.argv[3:]

MARK = re.compile(r"^<!-- (.*) -->$")
FENCE = re.compile(r"^```(\w*)$")


def build_options():
    """The optional parts of this build, found by what it writes."""
    options = set()
    # A build with compression lists inside a stored deflate block.
    p = subprocess.run([VORPEX, "--json"], input=bytes.fromhex("c80b010105 00faff cd03414243".replace(" ", "")),
                       capture_output=True)
    if p.returncode == 0:
        options.add("compression")
    # A build with digests fingerprints a version 4 key (RSA, n = e = 1).
    p = subprocess.run([VORPEX, "--json"], input=bytes.fromhex("c60c 04 00000000 01 000101 000101".replace(" ", "")),
                       capture_output=True)
    if b"computed_fingerprint" in p.stdout:
        options.add("digests")
    return options


def pretty(value, indent=0, width=118):
    """JSON as a reader takes it in: a value on one line when it fits the
    width, else its members or elements one a line, each laid out alike."""
    flat = json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
    if indent + len(flat) <= width or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 2)
    if isinstance(value, dict):
        inner = [pad + json.dumps(k) + ": " + pretty(v, indent + 2, width) for k, v in value.items()]
        return "{\n" + ",\n".join(inner) + "\n" + " " * indent + "}"
    inner = [pad + pretty(v, indent + 2, width) for v in value]
    return "[\n" + ",\n".join(inner) + "\n" + " " * indent + "]"


def blocks(lines, kind):
    """(mark, first line, last line) of each fenced block of `kind` right
    after a mark line; the lines are those inside the fence."""
    i = 0
    while i < len(lines):
        m = MARK.match(lines[i])
        if m and i + 1 < len(lines) and FENCE.match(lines[i + 1]) and FENCE.match(lines[i + 1]).group(1) == kind:
            end = i + 2
            while end < len(lines) and lines[end] != "```":
                end += 1
            yield m.group(1), i + 2, end
            i = end
        i += 1


def for_this_build(words, options):
    return all(w[3:] not in options if w.startswith("no-") else w in options for w in words)


def example_record(mark, options):
    parts = [p.strip() for p in mark.split("|")]
    stdin = None
    if parts[0].startswith("hex "):
        stdin = bytes.fromhex(parts.pop(0)[4:].replace(" ", ""))
    if not parts[0].startswith("vorpex ") or len(parts) < 2 or not parts[1].startswith("record "):
        return None
    if len(parts) > 2 and parts[2].startswith("build ") and not for_this_build(parts[2].split()[1:], options):
        return "skip"
    args = shlex.split(parts[0])[1:]
    p = subprocess.run([VORPEX] + args, input=stdin, capture_output=True, cwd=SOURCE)
    records = p.stdout.decode("utf-8").splitlines()
    return json.loads(records[int(parts[1].split()[1])])


def check_json_md(problems):
    path = os.path.join(SOURCE, "docs", "json.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    options = build_options()
    count = 0
    for mark, first, end in reversed(list(blocks(lines, "json"))):
        record = example_record(mark, options)
        if record is None or record == "skip":
            continue
        count += 1
        if UPDATE:
            lines[first:end] = pretty(record).split("\n")
            continue
        try:
            shown = json.loads("\n".join(lines[first:end]))
        except ValueError as e:
            problems.append("docs/json.md:%d: not JSON: %s" % (first, e))
            continue
        if shown != record:
            problems.append("docs/json.md:%d: the example is not what `%s` writes:\n%s" % (
                first, mark, json.dumps(record, ensure_ascii=False)))
    if UPDATE:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return count


TAG_HEADING = re.compile(r"^### .*?\(tags? (\d+)(?: to (\d+))?")


def check_tags_documented(problems):
    """Every packet tag that the listing names has its section under "One
    record of each packet type", so that a new packet type cannot land
    without its documentation."""
    with open(os.path.join(SOURCE, "docs", "json.md"), encoding="utf-8") as f:
        documented = set()
        for line in f:
            m = TAG_HEADING.match(line)
            if m:
                documented.update(range(int(m.group(1)), int(m.group(2) or m.group(1)) + 1))
    named = 0
    for tag in range(64):
        # A new-format header of the tag with an empty body.
        p = subprocess.run([VORPEX, "--json"], input=bytes([0xC0 | tag, 0]), capture_output=True)
        records = [json.loads(line) for line in p.stdout.decode("utf-8").splitlines()]
        name = next((r["tag_name"] for r in records if r.get("record") == "packet"), "unknown")
        if name == "unknown":
            continue
        named += 1
        if tag not in documented:
            problems.append("docs/json.md: no section \"### ... (tag %d)\" for %s" % (tag, name))
    return named


def check_readme(problems):
    path = os.path.join(SOURCE, "README.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    env = dict(os.environ, PATH=os.path.dirname(VORPEX) + os.pathsep + os.environ.get("PATH", ""))
    count = 0
    for mark, first, end in reversed(list(blocks(lines, "sh"))):
        if mark != "jq example":
            continue
        count += 1
        if not lines[first].startswith("$ "):
            problems.append("README.md:%d: a jq example without its command" % first)
            continue
        command = lines[first][2:]
        p = subprocess.run(["sh", "-c", command], capture_output=True, cwd=SOURCE, env=env)
        out = p.stdout.decode("utf-8").rstrip("\n").split("\n")
        if UPDATE:
            lines[first + 1:end] = out
            continue
        if p.returncode != 0 or p.stderr:
            problems.append("README.md:%d: `%s` failed: %s" % (first, command, p.stderr.decode("utf-8", "replace")))
        elif out != lines[first + 1:end]:
            problems.append("README.md:%d: `%s` writes:\n%s" % (first, command, "\n".join(out)))
    if UPDATE:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return count


def main():
    if shutil.which("jq") is None:
        if os.environ.get("VORPEX_REQUIRE_JQ"):
            print("jq is missing (apt-get install jq)")
            sys.exit(1)
        print("skipped: jq is missing (apt-get install jq)")
        sys.exit(77)
    problems = []
    examples = check_json_md(problems)
    commands = check_readme(problems)
    tags = check_tags_documented(problems)
    for p in problems:
        print(p)
    print("%d examples in docs/json.md, %d jq examples in README.md, %d packet tags documented: %d problems" % (
        examples, commands, tags, len(problems)))
    if problems:
        print("after a change of the listing: tests/json_docs.py . build/vorpex --update, and again with build-full/vorpex")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
