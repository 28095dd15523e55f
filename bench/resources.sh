#!/usr/bin/env bash
# Resource bounds of the built vorpex: peak resident memory and wall time for
# inputs from 1 KiB to 1 GiB of four shapes, and for a 3 GiB stream (beyond
# 2^31 octets) whose listing is checked at its end.
#
#   bench/resources.sh [MAX]      MAX: largest size in MiB of the series (1024)
#
# Environment: VORPEX (the program, default build/vorpex; built if missing),
# BENCH_DIR (scratch space for the generated inputs, default a temporary
# directory; up to 3 GiB is used at once), BIG=0 to leave out the 3 GiB runs.
# Prints a Markdown table per shape. Needs GNU time (/usr/bin/time -v) and
# python3.
set -euo pipefail
cd "$(dirname "$0")/.."

max_mib=${1:-1024}
vorpex=${VORPEX:-build/vorpex}
big=${BIG:-1}
if [ ! -x "$vorpex" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target vorpex >/dev/null
fi
if [ ! -x /usr/bin/time ]; then
  echo "bench/resources.sh: GNU time is needed (apt-get install time)" >&2
  exit 2
fi
dir=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$dir"
trap 'rm -f "$dir"/input.* "$dir"/out.* "$dir"/time.*' EXIT

# gen SHAPE SIZE FILE: writes an input of about SIZE octets.
gen() {
  python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys

shape, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
MIB = 1 << 20
ZEROS = bytes(MIB)

def zeros(f, n):
    while n > 0:
        k = min(n, MIB)
        f.write(ZEROS[:k])
        n -= k

def repeat(f, unit, n):
    # n copies of unit, written in blocks of about 1 MiB
    per = max(1, MIB // len(unit))
    block = unit * per
    while n >= per:
        f.write(block)
        n -= per
    f.write(unit * n)

def new_len(n):
    if n < 192:
        return bytes([n])
    if n < 8384:
        return bytes([192 + ((n - 192) >> 8), (n - 192) & 255])
    return b'\xff' + struct.pack('>I', n)

def sub(t, body):
    return new_len(len(body) + 1) + bytes([t]) + body

def sig4(unhashed):
    # version 4, positive certification, RSA, SHA256; one hashed creation
    # time; `unhashed` as the unhashed area; hash prefix; a 1-octet RSA value
    hashed = sub(2, b'\x5f\x00\x00\x00')
    return (bytes([4, 0x13, 1, 8]) + struct.pack('>H', len(hashed)) + hashed +
            struct.pack('>H', len(unhashed)) + unhashed + b'\xab\xcd' + b'\x00\x08\xff')

LITERAL_FIELDS = b'b\x00\x5f\x00\x00\x00'  # binary, no file name, a time
MARKER = b'\xca\x03PGP'

with open(path, 'wb') as f:
    if shape == 'literal':
        # one literal data packet with a five-octet length
        body = max(0, size - 6 - len(LITERAL_FIELDS))
        f.write(b'\xcb\xff' + struct.pack('>I', len(LITERAL_FIELDS) + body) + LITERAL_FIELDS)
        zeros(f, body)
    elif shape == 'markers':
        repeat(f, MARKER, max(1, size // len(MARKER)))
    elif shape == 'nested':
        # a signature with embedded signatures 32 deep (the top-level one
        # counts), the deepest that is still decoded, repeated
        s = sig4(b'')
        for _ in range(31):
            s = sig4(sub(32, s))
        unit = b'\xc2' + new_len(len(s)) + s
        repeat(f, unit, max(1, size // len(unit)))
    elif shape == 'armored':
        # marker packets in ASCII armor, 64 radix-64 characters (48 octets) a
        # line; 48 markers (240 octets) fill five lines exactly
        import base64
        text = base64.b64encode(MARKER * 48)
        unit = b''.join(text[i:i + 64] + b'\n' for i in range(0, len(text), 64))
        f.write(b'-----BEGIN PGP MESSAGE-----\nVersion: bench\n\n')
        repeat(f, unit, max(1, size // len(unit)))
        f.write(b'=abcd\n-----END PGP MESSAGE-----\n')
    elif shape == 'partial3g':
        # one literal data packet in three partial chunks of 2^30 octets and
        # an empty last chunk, then a marker packet
        f.write(b'\xcb\xfe' + LITERAL_FIELDS)
        zeros(f, (1 << 30) - len(LITERAL_FIELDS))
        for _ in range(2):
            f.write(b'\xfe')
            zeros(f, 1 << 30)
        f.write(b'\x00' + MARKER)
    elif shape == 'packets3g':
        # three literal data packets of 2^30 octets each, then a marker packet
        for _ in range(3):
            f.write(b'\xcb\xff' + struct.pack('>I', 1 << 30) + LITERAL_FIELDS)
            zeros(f, (1 << 30) - len(LITERAL_FIELDS))
        f.write(MARKER)
    else:
        sys.exit('unknown shape ' + shape)
EOF
}

# run_timed OUT OPTIONS INPUT [stdin]: one run with its listing to OUT, the
# input named as the operand or, with "stdin", redirected to standard input;
# sets status, rss (KiB), wall (s, from the shell's clock), user and sys (s).
run_timed() {
  local out=$1 opts=$2 input=$3 t0 t1
  status=0
  t0=$EPOCHREALTIME
  if [ "${4:-}" = stdin ]; then
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$dir/time.txt" "$vorpex" $opts <"$input" >"$out" 2>"$dir/out.err" || status=$?
  else
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$dir/time.txt" "$vorpex" $opts "$input" >"$out" 2>"$dir/out.err" || status=$?
  fi
  t1=$EPOCHREALTIME
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/time.txt")
  user=$(awk -F': ' '/User time/ {print $2}' "$dir/time.txt")
  sys=$(awk -F': ' '/System time/ {print $2}' "$dir/time.txt")
}

# row SHAPE OPTIONS SIZE OCTETS: one table row from the last run_timed.
row() {
  printf '| %s | %s | %s | %d | %s | %s | %s | %s | %s | %d |\n' "$1" "${2:-none}" "$(human "$3")" "$4" \
    "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')" "$wall" \
    "$(awk -v w="$wall" -v n="$4" 'BEGIN {if (w > 0 && n >= 1048576) printf "%.0f", n / w / 1048576; else print "-"}')" \
    "$user" "$sys" "$status"
  if [ -s "$dir/out.err" ]; then
    echo "  diagnostics: $(sort "$dir/out.err" | uniq -c | head -3 | tr '\n' ';')"
  fi
}

# measure SHAPE SIZE OPTIONS: generates the input, runs once with the
# listing thrown away, and prints a row.
measure() {
  local shape=$1 size=$2 opts=$3 input="$dir/input.$1"
  gen "$shape" "$size" "$input"
  run_timed /dev/null "$opts" "$input"
  row "$shape" "$opts" "$size" "$(stat -c %s "$input")"
  rm -f "$input"
}

human() {
  awk -v n="$1" 'BEGIN {
    if (n >= 1073741824) printf "%g GiB", n / 1073741824;
    else if (n >= 1048576) printf "%g MiB", n / 1048576;
    else printf "%g KiB", n / 1024 }'
}

header() {
  echo
  echo "$1"
  echo
  echo "| shape | options | size | octets | peak RSS (MiB) | wall (s) | MiB/s | user (s) | sys (s) | status |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
}

sizes=(1024)
for mib in 1 10 100 1024; do
  [ "$mib" -le "$max_mib" ] && sizes+=($((mib << 20)))
done

echo "vorpex: $vorpex ($("$vorpex" -v 2>&1 | head -1))"
echo "machine: $(nproc) cores, $(uname -srm)"

header "Literal data packet, body skipped (no options) and copied out (-l)"
for s in "${sizes[@]}"; do measure literal "$s" ""; done
for s in "${sizes[@]}"; do measure literal "$s" "-l"; done

header "Marker packets (5 octets each), one header line and one field line per packet"
for s in "${sizes[@]}"; do measure markers "$s" ""; done

header "Marker packets in ASCII armor (64 radix-64 characters a line)"
for s in "${sizes[@]}"; do measure armored "$s" ""; done

header "Embedded signatures nested 32 deep (the bound), repeated"
for s in "${sizes[@]}"; do measure nested "$s" ""; done

if [ "$big" = 1 ]; then
  header "3 GiB streams (beyond 2^31 octets): partial3g named as the operand, packets3g on standard input"
  for shape in partial3g packets3g; do
    input="$dir/input.$shape"
    gen "$shape" 0 "$input"
    run_timed "$dir/out.listing" "" "$input" "$([ "$shape" = packets3g ] && echo stdin)"
    row "$shape" "" $((3 << 30)) "$(stat -c %s "$input")"
    echo
    echo "Listing of $shape:"
    echo
    echo '```'
    cat "$dir/out.listing"
    echo '```'
    rm -f "$input"
  done
fi
