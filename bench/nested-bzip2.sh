#!/usr/bin/env bash
# Peak resident memory of a build with compression on bzip2 data nested
# eight deep, and the time of bzip2 decoding on an ordinary message.
#
#   bench/nested-bzip2.sh [VORPEX ["BASE ..."]]
#
# VORPEX: the program (default build-full/vorpex); BASE: other builds to
# list beside it (say one of an earlier commit), separated by blanks. Inputs, made in BENCH_DIR
# (default a temporary directory) with python3's bz2 module:
#   nested8.gpg  eight bzip2 (-9) compressed packets one inside the other
#                around a literal data packet of 900,000 random octets
#                (0.9 MB of input: each level holds a full block);
#   one.gpg      the same literal in one bzip2 packet;
#   plain.gpg    the literal alone;
#   text.gpg     a signed-message shape: 64 MiB of text-like lines in one
#                bzip2 packet, for the time of decoding (hyperfine, medians).
# Peak RSS is GNU time's "Maximum resident set size" of one run.
set -euo pipefail
cd "$(dirname "$0")/.."
vorpex=${1:-build-full/vorpex}
base=${2:-}
dir=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$dir"

python3 - "$dir" <<'PY'
import bz2, os, random, struct, sys
d = sys.argv[1]
def packet(tag, body):
    return bytes([0xc0 | tag, 0xff]) + struct.pack('>I', len(body)) + body
def literal(data):
    return packet(11, b'b\x00\x5f\x00\x00\x00' + data)
def write(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
rng = random.Random(1)
lit = literal(rng.randbytes(900_000))
write('plain.gpg', lit)
write('one.gpg', packet(8, b'\x03' + bz2.compress(lit, 9)))
p = lit
for _ in range(8):
    p = packet(8, b'\x03' + bz2.compress(p, 9))
write('nested8.gpg', p)
words = [b'alpha', b'beta', b'gamma', b'delta', b'openpgp', b'packet', b'listing', b'key', b'signature']
lines = b''.join(b' '.join(rng.choice(words) for _ in range(10)) + b' %d\n' % i for i in range(1_300_000))
write('text.gpg', packet(8, b'\x03' + bz2.compress(literal(lines[:64 << 20]), 9)))
PY

peak() {  # PROGRAM FILE: peak RSS in KiB
  /usr/bin/time -v "$1" "$2" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}
echo "| program | input | octets | peak RSS (KiB) |"
echo "|---|---|---|---|"
for prog in "$vorpex" $base; do
  for f in plain one nested8; do
    echo "| $prog | $f.gpg | $(stat -c %s "$dir/$f.gpg") | $(peak "$prog" "$dir/$f.gpg") |"
  done
done
if command -v hyperfine >/dev/null; then
  cmds=()
  for prog in "$vorpex" $base; do cmds+=("$prog $dir/text.gpg"); done
  hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$dir/hyperfine.json" "${cmds[@]}" >/dev/null
  echo
  python3 - "$dir/hyperfine.json" <<'PY'
import json, sys
print("| command | median s | min s | max s |")
print("|---|---|---|---|")
for r in json.load(open(sys.argv[1]))["results"]:
    print("| `%s` | %.3f | %.3f | %.3f |" % (r["command"], r["median"], r["min"], r["max"]))
PY
fi
