#!/usr/bin/env bash
# Instruction counts of vorpex under callgrind.
#
#   bench/callgrind.sh VORPEX [DIR]
#
# DIR: workload directory (default $BENCH_WORK, else the directory "work" inside bench), made by
# make-workloads.sh. Inputs:
#   W2: w2-sym-64m.gpg, a 64 MiB symmetrically encrypted message made with the
#       same gpg command as w2-sym-1g.gpg (a full 1 GiB run under callgrind is
#       slow; set W2_FILE=w2-sym-1g.gpg to use it anyway).
#   W5: w5-tiny-500k.gpg, 500,000 tiny packets (marker / user ID alternating),
#       built like w5-tiny-5m.gpg (set W5_FILE to override).
#   W4, W4b: the first W4_PACKETS (default 50,000) packets of w4-keyring.gpg
#       and of w4b-keyring.gpg (a prefix that ends at a packet boundary, so
#       the run ends normally); W4 under TZ=America/New_York, W4b under
#       TZ=America/New_York, under TZ=UTC and with -u.
# A 5-octet input with a single marker packet is run too, so the fixed start-up
# cost can be subtracted ("net" figures).
# Prints total instructions (Ir) and Ir per input octet (W2) and per packet
# (W5, W4, W4b). Extra vorpex options can be given in VORPEX_OPTS. Out files and
# callgrind_annotate reports stay in OUT (default DIR/callgrind-YYYYmmdd-HHMMSS).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
DEFAULT_SUBDIR=work   # default workload directory, inside bench (git-ignored)
VORPEX=${1:?usage: bench/callgrind.sh VORPEX [DIR]}
DIR=${2:-${BENCH_WORK:-$HERE/$DEFAULT_SUBDIR}}
[[ -x $VORPEX ]] || { echo "not executable: $VORPEX" >&2; exit 1; }
[[ -d $DIR ]] || { echo "no workload directory $DIR; run bench/make-workloads.sh" >&2; exit 1; }
DIR=$(cd "$DIR" && pwd)
W2_FILE=${W2_FILE:-w2-sym-64m.gpg}
W5_FILE=${W5_FILE:-w5-tiny-500k.gpg}
W4_PACKETS=${W4_PACKETS:-50000}
OUT=${OUT:-$DIR/callgrind-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$OUT"

pkgs=()
command -v valgrind >/dev/null || pkgs+=(valgrind)
command -v python3  >/dev/null || pkgs+=(python3)
# shellcheck source=bench/packages.sh
source "$HERE/packages.sh"
install_missing "${pkgs[@]}"
for f in "$W2_FILE" "$W5_FILE" w4-keyring.gpg w4b-keyring.gpg; do
  [[ -s $DIR/$f ]] || { echo "missing $DIR/$f; run bench/make-workloads.sh" >&2; exit 1; }
done
printf '\xca\x03PGP' > "$OUT/one-marker.gpg"

# Number of packets at the top level of a stream of definite-length packets.
count_packets() {
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
i = n = 0
while i < len(d):
    c = d[i]; i += 1
    if c & 0x40:                      # new format
        o = d[i]; i += 1
        if o < 192: ln = o
        elif o < 224: ln = ((o - 192) << 8) + d[i] + 192; i += 1
        elif o == 255: ln = int.from_bytes(d[i:i+4], "big"); i += 4
        else: sys.exit("partial body length: cannot count")
    else:                             # old format
        lt = c & 3
        if lt == 3: sys.exit("indeterminate length: cannot count")
        k = 1 << lt
        ln = int.from_bytes(d[i:i+k], "big"); i += k
    i += ln; n += 1
print(n)
PY
}


# run NAME FILE [OPTION...]: prints total Ir; VENV, when set, is an
# environment setting for the run (TZ=UTC).
run() {
  local name=$1 file=$2 cg=$OUT/callgrind.$1.out rc=0
  shift 2
  # shellcheck disable=SC2086
  env ${VENV:-} valgrind --tool=callgrind --callgrind-out-file="$cg" \
    "$VORPEX" ${VORPEX_OPTS:-} "$@" "$file" >/dev/null 2>"$OUT/valgrind.$name.log" || rc=$?
  ((rc == 0)) || echo "warning: $(basename "$VORPEX") exited $rc on $file (see $OUT/valgrind.$name.log)" >&2
  callgrind_annotate "$cg" > "$OUT/annotate.$name.txt" 2>/dev/null || true
  # "summary:" (or "totals:") line of the out file: first number is Ir.
  awk '/^(summary|totals):/ { print $2; exit }' "$cg"
}

echo "vorpex: $VORPEX ${VORPEX_OPTS:-}"
echo "results: $OUT"
base=$(run base "$OUT/one-marker.gpg")
w2=$(run w2 "$DIR/$W2_FILE")
w5=$(run w5 "$DIR/$W5_FILE")
w2size=$(stat -c %s "$DIR/$W2_FILE")
w5pk=$(count_packets "$DIR/$W5_FILE")
python3 "$HERE/packet-prefix.py" "$DIR/w4-keyring.gpg" "$W4_PACKETS" "$OUT/w4-prefix.gpg"
python3 "$HERE/packet-prefix.py" "$DIR/w4b-keyring.gpg" "$W4_PACKETS" "$OUT/w4b-prefix.gpg"
w4=$(VENV=TZ=America/New_York run w4 "$OUT/w4-prefix.gpg")
w4b_ny=$(VENV=TZ=America/New_York run w4b-ny "$OUT/w4b-prefix.gpg")
w4b_utc=$(VENV=TZ=UTC run w4b-utc "$OUT/w4b-prefix.gpg")
w4b_u=$(VENV=TZ=America/New_York run w4b-u "$OUT/w4b-prefix.gpg" -u)

python3 - "$base" "$w2" "$w2size" "$w5" "$w5pk" "$W2_FILE" "$W5_FILE" \
  "$W4_PACKETS" "$w4" "$w4b_ny" "$w4b_utc" "$w4b_u" <<'PY' | tee "$OUT/summary.txt"
import sys
base, w2, w2size, w5, w5pk = map(int, sys.argv[1:6])
f2, f5 = sys.argv[6:8]
w4pk, w4, w4b_ny, w4b_utc, w4b_u = map(int, sys.argv[8:13])
print(f"start-up (one marker packet): {base:,} Ir")
print(f"W2 {f2}: {w2:,} Ir for {w2size:,} octets: "
      f"{w2 / w2size:.4f} Ir/octet (net of start-up {(w2 - base) / w2size:.4f})")
print(f"W5 {f5}: {w5:,} Ir for {w5pk:,} packets: "
      f"{w5 / w5pk:.1f} Ir/packet (net of start-up {(w5 - base) / w5pk:.1f})")
for name, ir in (("W4 (TZ=America/New_York)", w4), ("W4b (TZ=America/New_York)", w4b_ny),
                 ("W4b (TZ=UTC)", w4b_utc), ("W4b -u (TZ=America/New_York)", w4b_u)):
    print(f"{name}, first {w4pk:,} packets: {ir:,} Ir: "
          f"{ir / w4pk:.1f} Ir/packet (net of start-up {(ir - base) / w4pk:.1f})")
PY
