#!/usr/bin/env bash
# The hex listing's targets: `--hex` from a file on W2 (1 GiB SEIPD of a
# definite length) and on W1 (1 GiB literal data), each under 10 ms (the
# octets of a long opaque range are seeked over, not read, but for its
# last rows); on W4 at most 4 times the text listing.
#
#   bench/hex.sh [VORPEX_BINARY] [DIR]
#
# DIR is the workload directory (default $BENCH_WORK, else bench/work), made
# by make-workloads.sh. W1 as it makes it has partial body lengths (8 KiB
# chunks), whose every chunk header the listing reads and shows; the script
# also times a 1 GiB literal of a definite length (made here, once, in DIR).
# Environment: RUNS (default 10).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-build/vorpex}
DIR=${2:-${BENCH_WORK:-$HERE/work}}
RUNS=${RUNS:-10}
source "$HERE/packages.sh"
pkgs=()
command -v hyperfine >/dev/null || pkgs+=(hyperfine)
install_missing "${pkgs[@]}"
for f in w1-literal-1g.gpg w2-sym-1g.gpg w4-keyring.gpg; do
  [[ -s $DIR/$f ]] || { echo "missing $DIR/$f; run bench/make-workloads.sh" >&2; exit 1; }
done
# A literal data packet of 2^30 octets with a five-octet length: "b" format,
# no file name, time 0.
fixed=$DIR/w1-literal-1g-fixed.gpg
if [[ ! -s $fixed ]]; then
  python3 - "$fixed" <<'PY'
import sys
n = 1 << 30
with open(sys.argv[1], 'wb') as f:
    f.write(bytes([0xcb, 0xff]) + (n + 6).to_bytes(4, 'big') + b'b\0\0\0\0\0')
    block = bytes(range(256)) * 4096
    for _ in range(n // len(block)):
        f.write(block)
PY
fi
hyperfine -N --warmup 1 --runs "$RUNS" \
  "$BIN --hex $DIR/w2-sym-1g.gpg" \
  "$BIN --hex $fixed" \
  "$BIN --hex $DIR/w1-literal-1g.gpg" \
  "$BIN $DIR/w1-literal-1g.gpg" \
  --export-markdown /dev/stdout --output null
hyperfine -N --warmup 1 --runs "$RUNS" \
  "$BIN $DIR/w4-keyring.gpg" \
  "$BIN --modern $DIR/w4-keyring.gpg" \
  "$BIN --hex $DIR/w4-keyring.gpg" \
  --export-markdown /dev/stdout --output null
